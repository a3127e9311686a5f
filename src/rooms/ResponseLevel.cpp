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

ResponseLevel ResponseLevel::of (ResponseLevelLaw law, const std::array<const brevalo::Engine*, 2>& engines,
                                 int microphones, double directDistance, const PinkLoudness* loudness)
{
    ResponseLevel level;
    level.law = law;
    const auto count = static_cast<std::size_t> (std::clamp (microphones, 1, 2));
    // What the engine's peak normalisation did to the amplitudes (against 1 m).
    std::array<double, 2> peakScale {};
    for (std::size_t m = 0; m < count; ++m)
        peakScale[m] = engines[m]->normalisation;
    level.amplitudeScale = peakScale;

    switch (law)
    {
        case ResponseLevelLaw::peak:
            break;
        case ResponseLevelLaw::physical:
            for (std::size_t m = 0; m < count; ++m)
            {
                level.factor[m] = 1.0 / peakScale[m];
                level.amplitudeScale[m] = 1.0;
            }
            level.playbackDistance = directDistance;
            break;
        case ResponseLevelLaw::matched:
        {
            if (loudness == nullptr)
                break; // no weighting given: played as Peak
            // Pink noise on every input: each output channel's K-weighted power against one
            // input channel's, summed over the channels as the loudness meter sums them.
            double energy = 0.0;
            for (std::size_t m = 0; m < count; ++m)
                energy += loudness->weightedEnergy (engines[m]->ir) / (peakScale[m] * peakScale[m]);
            const double gain =
                energy > 0.0 ? std::sqrt (static_cast<double> (count) * loudness->referenceEnergy() / energy) : 0.0;
            for (std::size_t m = 0; m < count; ++m)
            {
                level.factor[m] = gain / peakScale[m];
                level.amplitudeScale[m] = gain;
            }
            break;
        }
    }
    const double playing = law == ResponseLevelLaw::physical ? directDistance : level.amplitudeScale[0];
    level.gainDb = playing > 0.0 ? 20.0 * std::log10 (playing / directDistance) : -300.0;
    return level;
}
} // namespace nuvarel
