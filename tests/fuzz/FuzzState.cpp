// Restoring saved state from arbitrary bytes: raw blocks, and well-framed blocks around
// mutated XML. Restores must never crash or leave a parameter outside its range.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzedProcessor();
    if (size > 0 && (data[0] & 1) != 0)
    {
        // Structured: the rest is the XML text inside a correct header, with its true length.
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (size - 1));
        out.write (data + 1, size - 1);
        out.writeByte (0);
        out.flush();
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    }
    else
    {
        processor.setStateInformation (data, static_cast<int> (size));
    }
    checkParametersAreSane (processor);
    return 0;
}
