#pragma once
// The dry signal as a listener's head hears the source: with the Binaural listener the dry part
// of the mix reaches the ears through the head's responses for the source's direction, at zero
// latency, so Dry/Wet mixes "the source where it stands" against "the room". With a
// microphone it is the input itself, untouched. A change of direction or of listener
// cross-fades as a room does.
//
// Threads: prepare() off the audio thread, never while process() runs; publish() and
// collectRetired() from the worker; process() and reset() on the audio thread.

#include "nuvarel/ConvolutionEngine.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace nuvarel
{
class DryHead
{
public:
    /** The longest pair of ear responses taken: the set's responses and the diffuse-field
        equaliser's ring. */
    static constexpr double kMaxSeconds = 0.02;

    void prepare (double sampleRate, int maximumBlockSize, int numChannels, int crossfadeLength);

    /** Worker: the ears' responses to play (the mean of the inputs reaches both), or none:
        the dry signal as it is. */
    void publish (const std::vector<float>& left, const std::vector<float>& right);
    void collectRetired() { engine.collectRetired(); }

    /** Audio thread: runs the inputs through the head into `outputs`; false while the dry
        signal is the input itself (the outputs then hold nothing of use). */
    bool process (const float* const* inputs, float* const* outputs, int numSamples) noexcept;

    void reset() noexcept { engine.reset(); }

private:
    ConvolutionEngine engine;
    int channels = 1;
    bool prepared = false;
    // Ears are published under odd tags, the plain input under even ones.
    std::uint64_t publishedCount = 0;
    bool throughHead = false; // audio thread: ears play, or fade in or out
};
} // namespace nuvarel
