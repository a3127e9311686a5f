#pragma once
// The saved state: the whole parameter tree as JUCE's binary XML block (magic, text length,
// the XML on one line after its declaration, a terminating zero byte), and the careful
// reading of such a block back, whatever a host or a damaged project hands us.

#include <juce_audio_processors/juce_audio_processors.h>

namespace nuvarel
{
class SavedStateCodec
{
public:
    /** Our own state nests two levels (the tree, its parameters); this leaves room for
        growth and refuses anything that could exhaust a parser's stack. */
    static constexpr int kMaxElementDepth = 16;

    static void write (const juce::ValueTree& state, juce::MemoryBlock& destination);

    /** The tree a block holds, with every value that is not a finite number removed (its
        parameter then takes its default). An invalid tree when the block is not ours to read:
        wrong header, bad UTF-8, markup we never write, nesting beyond kMaxElementDepth. */
    static juce::ValueTree read (const void* data, int sizeInBytes);
};
} // namespace nuvarel
