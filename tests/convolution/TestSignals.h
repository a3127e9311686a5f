#pragma once
// Signals and reference results shared by the convolution tests.

#include "nuvarel/ConvolutionEngine.h"

#include <cstdint>
#include <vector>

namespace nuvarel::test
{
/** White noise in [-0.5, 0.5), reproducible from `seed`. */
std::vector<float> noise (std::size_t length, std::uint32_t seed);

/** A room-like response: a unit direct sound, then noise decaying by 120 dB over
    `length` samples, with a few float denormals among the faintest taps. */
std::vector<float> decayingResponse (std::size_t length, std::uint32_t seed);

/** sum_k h[k] x[n - k] in double precision, for one output sample. */
double directSample (const std::vector<float>& x, const std::vector<float>& h, std::size_t n);

/** Runs `input` (one channel per engine input) through `engine` in blocks whose sizes
    repeat `blockSizes`; returns one vector per output. */
std::vector<std::vector<float>> runBlocks (ConvolutionEngine& engine, const std::vector<std::vector<float>>& input,
                                           const std::vector<int>& blockSizes);

/** A response for the engine's layout. */
std::unique_ptr<const PreparedResponse> prepared (const ConvolutionEngine& engine,
                                                  const std::vector<std::vector<float>>& channels);
} // namespace nuvarel::test
