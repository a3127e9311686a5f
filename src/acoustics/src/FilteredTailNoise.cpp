#include "FilteredTailNoise.h"
#include "LargeBuffers.h"

#include <algorithm>
#include <cstring>

namespace brevalo::detail
{
namespace
{
// Whole blocks only, so that a block is either kept or streamed.
constexpr std::size_t kKeptLimit = FilteredTailNoise::kKeptBytes
                                   / (FilteredTailNoise::kValuesPerSample * sizeof (float)) / FilteredTailNoise::kBlock
                                   * FilteredTailNoise::kBlock;
} // namespace

void FilteredTailNoise::prepare (const TailFilters& filters, std::uint32_t seed, std::size_t samples)
{
    const auto& bank = filters.thirds();
    static_assert (ThirdOctaveBank::kThirds == 3, "three groups of thirds");
    const bool same = generator.has_value() && seed == seedMade
                      && std::memcmp (&groups[0], &bank.group (0), sizeof (groups[0])) == 0
                      && std::memcmp (&groups[1], &bank.group (1), sizeof (groups[1])) == 0
                      && std::memcmp (&groups[2], &bank.group (2), sizeof (groups[2])) == 0;
    if (! same)
    {
        for (std::size_t j = 0; j < ThirdOctaveBank::kThirds; ++j)
            groups[j] = bank.group (j);
        seedMade = seed;
        generator.emplace (Generator { Cascade (groups[0]), Cascade (groups[1]), Cascade (groups[2]),
                                       NoiseLanes (seed, 0), NoiseLanes (seed, 1), NoiseLanes (seed, 2) });
        // The filters start settled, so the tail enters at its level.
        auto& g = *generator;
        filters.settled (0).start (g.below, g.noiseBelow);
        filters.settled (1).start (g.at, g.noiseAt);
        filters.settled (2).start (g.above, g.noiseAbove);
        ready = 0;
    }

    const std::size_t wanted = std::min (samples, kKeptLimit);
    if (wanted > capacity)
    {
        // A longer room next time would otherwise copy the whole noise again. Tens of
        // megabytes faulted in a page at a time would cost more than filtering them.
        const auto grown = std::min (std::max (wanted, capacity + capacity / 4), kKeptLimit);
        std::unique_ptr<float[]> larger (new float[grown * kValuesPerSample]);
        prepareFreshMemory (larger.get(), grown * kValuesPerSample * sizeof (float));
        if (ready > 0)
            std::memcpy (larger.get(), values.get(), ready * kValuesPerSample * sizeof (float));
        values = std::move (larger);
        capacity = grown;
    }
    stream.reset();
    streamAt = kKeptLimit;
}

const float* FilteredTailNoise::block (std::size_t first, std::size_t count)
{
    // The kept part is made as it is first read: a block filtered and mixed at once is
    // still in the core's cache when it is mixed.
    const std::size_t keptEnd = std::min (first + count, capacity);
    while (ready < keptEnd)
    {
        const auto n = std::min (kBlock, keptEnd - ready);
        run (*generator, values.get() + ready * kValuesPerSample, n);
        ready += n;
    }
    if (first + count <= ready)
        return values.get() + first * kValuesPerSample;

    // Past the kept part: a copy of the generator runs on from where it stops.
    if (! stream || first < streamAt)
    {
        stream = generator;
        streamAt = ready;
    }
    streamed.resize (kBlock * kValuesPerSample);
    while (streamAt <= first)
    {
        const auto n = std::min (kBlock, first + count - streamAt);
        run (*stream, streamed.data(), n);
        streamAt += n;
    }
    return streamed.data();
}

BREVALO_LANE_CLONES void FilteredTailNoise::run (Generator& kept, float* out, std::size_t count)
{
    // A copy on the stack keeps the filters' state in registers: written through `out`,
    // the noise could otherwise be anything of the kept generator's, stored at every sample.
    Generator g = kept;
    // The three thirds are independent chains, so their filters overlap in the pipeline.
    for (std::size_t n = 0; n < count; ++n, out += kValuesPerSample)
    {
        const SingleLanes below = toSingle (g.below.process (g.noiseBelow.next()));
        const SingleLanes at = toSingle (g.at.process (g.noiseAt.next()));
        const SingleLanes above = toSingle (g.above.process (g.noiseAbove.next()));
        std::memcpy (out, &below, sizeof below);
        std::memcpy (out + kLanes, &at, sizeof at);
        std::memcpy (out + 2 * kLanes, &above, sizeof above);
    }
    kept = g;
}

void FilteredTailNoise::release()
{
    generator.reset();
    stream.reset();
    values.reset();
    std::vector<float>().swap (streamed);
    capacity = ready = 0;
    streamAt = 0;
}
} // namespace brevalo::detail
