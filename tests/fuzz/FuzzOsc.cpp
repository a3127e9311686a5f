// The OSC path from arbitrary bytes: the datagram gate's check must never read outside a
// packet, and messages with any address and argument types must leave the parameters sane.
#include "FuzzSupport.h"
#include "OscPacketCheck.h"

#include <iterator>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Exact-size copy, so the sanitizer sees any read past the packet's end.
    std::vector<uint8_t> packet (data, data + size);
    nuvarel::osc::isWellFormedPacket (packet.data(), packet.size());

    if (size < 2)
        return 0;
    static const char* const addresses[] = {
        "/brevalo/vemtar/source",
        "/brevalo/vemtar/mic",
        "/brevalo/vemtar/room",
        "/brevalo/vemtar/damping",
        "/brevalo/vemtar/mix",
        "/brevalo/vemtar/output",
        "/brevalo/vemtar/head",
        "/brevalo/vemtar/*",
        "/brevalo",
        "/x",
    };
    juce::OSCMessage message { juce::OSCAddressPattern (addresses[data[0] % std::size (addresses)]) };
    size_t pos = 1;
    while (pos < size && message.size() < 6)
    {
        const auto kind = data[pos++] % 4;
        float f = 0.0f;
        juce::int32 i = 0;
        if (pos + 4 <= size)
        {
            std::memcpy (&f, data + pos, 4);
            std::memcpy (&i, data + pos, 4);
            pos += 4;
        }
        if (kind == 0)
            message.addFloat32 (f);
        else if (kind == 1)
            message.addInt32 (i);
        else if (kind == 2)
            message.addString ("x");
        else
            message.addBlob (juce::MemoryBlock (data, std::min<size_t> (size, 8)));
    }
    auto& processor = fuzzedProcessor();
    processor.handleOscMessage (message);
    checkParametersAreSane (processor);
    return 0;
}
