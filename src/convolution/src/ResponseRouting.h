#pragma once
// Which lane each output of a response hears, as the paths (lane, response channel) the
// engine convolves and the signed sum of paths that makes each output. Output o plays
// response channel o mod channels. With one input its lane is the input. With two, the
// lanes are mid and side: output o of a per-input response hears input o mod 2, which is
// mid + side (left) or mid - side (right); a response whose outputs hear the mean of the
// inputs hears the mid alone. Identical paths are computed once. Fixed size: made on the
// audio thread when a response takes over.

#include "nuvarel/PreparedResponse.h"

#include <array>

namespace nuvarel
{
struct ResponseRouting
{
    static constexpr int maxOutputs = 8;
    static constexpr int maxPaths = 2 * maxOutputs;

    struct Path
    {
        int lane = 0, channel = 0;
    };
    struct Term
    {
        int path = 0;
        float sign = 1.0f;
    };

    int numPaths = 0;
    std::array<Path, maxPaths> paths {};
    std::array<std::array<Term, 2>, maxOutputs> terms {};
    std::array<int, maxOutputs> numTerms {};

    static ResponseRouting of (const PreparedResponse& response, int numLanes, int numOutputs) noexcept
    {
        ResponseRouting routing;
        const bool mean = numLanes == 1 || response.inputMix() == PreparedResponse::InputMix::mean;
        for (int o = 0; o < numOutputs; ++o)
        {
            const int channel = o % response.numChannels();
            routing.add (o, 0, channel, 1.0f);
            if (! mean)
                routing.add (o, 1, channel, o % 2 == 0 ? 1.0f : -1.0f);
        }
        return routing;
    }

private:
    void add (int output, int lane, int channel, float sign) noexcept
    {
        int found = 0;
        while (found < numPaths
               && (paths[static_cast<std::size_t> (found)].lane != lane
                   || paths[static_cast<std::size_t> (found)].channel != channel))
            ++found;
        if (found == numPaths)
            paths[static_cast<std::size_t> (numPaths++)] = { lane, channel };
        auto& count = numTerms[static_cast<std::size_t> (output)];
        terms[static_cast<std::size_t> (output)][static_cast<std::size_t> (count++)] = { found, sign };
    }
};
} // namespace nuvarel
