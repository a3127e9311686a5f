#include "FilteredTailNoise.h"

#include <algorithm>
#include <cstring>

namespace brevalo::detail
{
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

    // Whole blocks only, so that a block is either kept or streamed.
    constexpr std::size_t keptLimit = kKeptBytes / (kValuesPerSample * sizeof (float)) / kBlock * kBlock;
    const std::size_t wanted = std::min (samples, keptLimit);
    if (wanted > ready)
    {
        if (values.capacity() < wanted * kValuesPerSample)
        {
            // A longer room next time would otherwise copy the whole noise again.
            values.reserve (std::min (std::max (wanted, ready + ready / 4), keptLimit) * kValuesPerSample);
        }
        values.resize (wanted * kValuesPerSample);
        run (*generator, values.data() + ready * kValuesPerSample, wanted - ready);
        ready = wanted;
    }
    stream.reset();
    streamAt = ready;
}

const float* FilteredTailNoise::block (std::size_t first, std::size_t count)
{
    if (first + count <= ready)
        return values.data() + first * kValuesPerSample;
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

BREVALO_LANE_CLONES void FilteredTailNoise::run (Generator& g, float* out, std::size_t count)
{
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
}

void FilteredTailNoise::release()
{
    generator.reset();
    stream.reset();
    std::vector<float>().swap (values);
    std::vector<float>().swap (streamed);
    ready = 0;
    streamAt = 0;
}
} // namespace brevalo::detail
