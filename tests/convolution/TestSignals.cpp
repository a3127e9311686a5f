/*
 * Builds reproducible inputs and references for the convolution tests. It makes seeded uniform
 * noise and shapes it into a decaying response. directSample computes one output sample by direct
 * convolution in double precision, as a reference for the engine's output. runBlocks feeds an
 * engine in a repeating pattern of block sizes and collects each output channel. prepared turns
 * plain channels into a response for the engine's own layout.
 */
#include "TestSignals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

namespace nuvarel::test
{
std::vector<float> noise (std::size_t length, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    std::vector<float> x (length);
    for (auto& v : x)
        v = uniform (random);
    return x;
}

std::vector<float> decayingResponse (std::size_t length, std::uint32_t seed)
{
    auto h = noise (length, seed);
    if (length == 0)
        return h;
    h[0] = 1.0f;
    // Decay rate per sample, chosen so the envelope falls from 1 at tap 0 to 1e-6 at the last tap.
    // For length 1001 it is ln(1e-6) / 1000, about -0.0138. The max with 2 keeps the divisor at 1
    // when length is 1.
    const double perSample = std::log (1.0e-6) / static_cast<double> (std::max<std::size_t> (length, 2) - 1);
    for (std::size_t i = 1; i < length; ++i)
        h[i] = static_cast<float> (h[i] * std::exp (perSample * static_cast<double> (i)));
    // Overwrites every seventh tap of the last eighth with a denormal of ±FLT_MIN/4, its sign set
    // by the index's parity. The condition i + 7 < length stops short of the end: for length 64
    // the loop starts at 56 and sets only tap 56, since the next step would need 70 < 64.
    for (std::size_t i = length - length / 8; i + 7 < length; i += 7)
        h[i] = (i % 2 == 0 ? 1.0f : -1.0f) * FLT_MIN / 4.0f;
    return h;
}

double directSample (const std::vector<float>& x, const std::vector<float>& h, std::size_t n)
{
    double sum = 0.0;
    // Taps past n would read before x[0], so the sum stops at min(h.size(), n + 1).
    const auto taps = std::min (h.size(), n + 1);
    for (std::size_t k = 0; k < taps; ++k)
        sum += static_cast<double> (h[k]) * static_cast<double> (x[n - k]);
    return sum;
}

std::vector<std::vector<float>> runBlocks (ConvolutionEngine& engine, const std::vector<std::vector<float>>& input,
                                           const std::vector<int>& blockSizes)
{
    const auto length = input.front().size();
    std::vector<std::vector<float>> output (static_cast<std::size_t> (engine.config().numOutputs),
                                            std::vector<float> (length));
    std::vector<const float*> in (input.size());
    std::vector<float*> out (output.size());
    std::size_t done = 0;
    for (std::size_t b = 0; done < length; ++b)
    {
        // Block sizes cycle through blockSizes, and the last block is cut to what is left. Sizes
        // {3, 5} over length 10 give blocks of 3, 5 and 2.
        const auto count =
            std::min<std::size_t> (static_cast<std::size_t> (blockSizes[b % blockSizes.size()]), length - done);
        for (std::size_t c = 0; c < in.size(); ++c)
            in[c] = input[c].data() + done;
        for (std::size_t c = 0; c < out.size(); ++c)
            out[c] = output[c].data() + done;
        engine.process (in.data(), out.data(), static_cast<int> (count));
        done += count;
    }
    return output;
}

std::unique_ptr<const PreparedResponse> prepared (const ConvolutionEngine& engine,
                                                  const std::vector<std::vector<float>>& channels)
{
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return std::make_unique<PreparedResponse> (engine.layout(), pointers.data(), static_cast<int> (channels.size()),
                                               static_cast<int> (channels.front().size()));
}
} // namespace nuvarel::test
