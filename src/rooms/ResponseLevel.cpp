/*
 * Turns a Response Level choice into factors on the built responses. of() starts every used
 * microphone at its peak scale, then changes factor and amplitudeScale by law: Physical by the
 * direct distance or 1, Matched by a gain from pink-noise K-weighted energy. gainDb gives the
 * result against the true level at the microphone. weighting() builds the PinkLoudness only for
 * Matched and reuses the cached one while the rate stays the same.
 */
#include "ResponseLevel.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
ResponseLevelLaw ResponseLevel::lawOf (int choice) noexcept
{
    switch (choice)
    {
        case 1:
            return ResponseLevelLaw::physical;
        case 2:
            return ResponseLevelLaw::matched;
        default:
            return ResponseLevelLaw::peak;
    }
}

double ResponseLevel::directDistance (const RoomPlacement& p) noexcept
{
    const double dx = p.sourceX - p.micX, dy = p.sourceY - p.micY, dz = p.sourceZ - p.micZ;
    return std::max (std::sqrt (dx * dx + dy * dy + dz * dz), 0.01);
}

const PinkLoudness* ResponseLevel::weighting (ResponseLevelLaw law, double sampleRate,
                                              std::optional<PinkLoudness>& cache)
{
    if (law != ResponseLevelLaw::matched)
        return nullptr;
    // Built when the cache is empty or holds another rate; otherwise the earlier one is reused.
    if (! (cache && cache->sampleRate() == sampleRate))
        cache.emplace (sampleRate);
    return &*cache;
}

ResponseLevel ResponseLevel::of (ResponseLevelLaw law, const std::array<const std::vector<double>*, 2>& responses,
                                 const std::array<double, 2>& peakScale, int count, double directDistance,
                                 const PinkLoudness* loudness, Distance distance)
{
    ResponseLevel level;
    level.law = law;
    // Count is clamped to 1..2; an unused second microphone keeps factor 1 and amplitudeScale 0.
    const auto used = static_cast<std::size_t> (std::clamp (count, 1, 2));
    for (std::size_t m = 0; m < used; ++m)
        level.amplitudeScale[m] = peakScale[m];

    switch (law)
    {
        case ResponseLevelLaw::peak:
            break;
        case ResponseLevelLaw::physical:
        {
            // Against a direct sound at 1 m, times the distance now or as it plays.
            const double scale = distance == Distance::inResponse ? directDistance : 1.0;
            for (std::size_t m = 0; m < used; ++m)
            {
                // Dividing by peakScale undoes the peak normalisation: with peakScale 4 and
                // playback distance applied later (scale 1), factor is 0.25.
                level.factor[m] = scale / peakScale[m];
                level.amplitudeScale[m] = scale;
            }
            if (distance == Distance::whilePlaying)
                level.playbackDistance = directDistance;
            break;
        }
        case ResponseLevelLaw::matched:
        {
            if (loudness == nullptr)
                break; // no weighting given: played as Peak
            // Pink noise on every input: each output channel's K-weighted power against one
            // input channel's, summed over the channels as the loudness meter sums them.
            double energy = 0.0;
            for (std::size_t m = 0; m < used; ++m)
                energy += loudness->weightedEnergy (*responses[m]) / (peakScale[m] * peakScale[m]);
            const double gain =
                energy > 0.0 ? std::sqrt (static_cast<double> (used) * loudness->referenceEnergy() / energy) : 0.0;
            for (std::size_t m = 0; m < used; ++m)
            {
                level.factor[m] = gain / peakScale[m];
                level.amplitudeScale[m] = gain;
            }
            break;
        }
    }
    const double playing = law == ResponseLevelLaw::physical ? directDistance : level.amplitudeScale[0];
    // Physical reads 0 dB because playing equals directDistance. For the other laws: Peak with
    // peakScale 2 at 4 m gives 20·log10(0.5) ≈ -6.02 dB; a zero scale reports -300.
    level.gainDb = playing > 0.0 ? 20.0 * std::log10 (playing / directDistance) : -300.0;
    return level;
}
} // namespace nuvarel
