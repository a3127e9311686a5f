#pragma once
// The late tail's filters for a sample rate and a room's order of band decays.

#include "BandLanes.h"
#include "TailBands.h"
#include "TailNoise.h"
#include "ThirdOctaveBank.h"

#include <array>
#include <cstddef>

namespace brevalo::detail
{
/** Everything a tail's filters need that depends only on the sample rate and on which of
    two neighbouring octaves decays faster (that alone places the octave filters' edges):
    the octave bands the fades are measured through and the noise power they measure, the
    third-octave bank, per group of thirds the factor that starts its filters settled, and
    what each octave band sees of each third. Designing them costs as much as a small room's
    whole tail, and a room changes far more often than its sample rate or its order of
    decays, so each thread keeps the last set it made. */
class TailFilters
{
public:
    using Cascade = UnitCascade<ThirdOctaveBank::kSections>;

    /** This thread's set for `sampleRate` and the order of `decayTime` (seconds per octave),
        made anew when either differs from the last call's. Valid until the thread's next call. */
    static const TailFilters& forRoom (double sampleRate, const std::array<double, kLanes>& decayTime);

    TailFilters (double sampleRate, const std::array<double, kLanes>& decayTime);

    const TailBands::Sections& octaves() const { return octaveBands; }
    std::size_t settlingSamples() const { return settling; }
    /** Each octave band's unit white noise as measured through it forwards and backwards. */
    const std::array<double, kLanes>& measuredNoisePower() const { return twoPassPower; }

    const ThirdOctaveBank& thirds() const { return bank; }
    const SettledState<ThirdOctaveBank::kSections>& settled (std::size_t third) const { return states[third]; }

    /** [octave][third][band]: what each octave band, run both ways as the fades were measured
        through it, sees of each third's white noise, against what it sees of white noise. */
    const ThirdOctaveBank::ShareTable& densityShares() const { return shares; }

private:
    using Order = std::array<int, kLanes - 1>; // per neighbouring pair: -1, 0 or 1
    TailFilters (double sampleRate, const Order& decayOrder, const TailBands& octaveDesign);
    static Order orderOf (const std::array<double, kLanes>& decayTime);
    static std::array<bool, kLanes> usedOctaves (const TailBands::Sections& sections);

    double rate;
    Order order;
    TailBands::Sections octaveBands;
    std::size_t settling;
    std::array<double, kLanes> twoPassPower;
    ThirdOctaveBank bank;
    std::array<SettledState<ThirdOctaveBank::kSections>, ThirdOctaveBank::kThirds> states;
    ThirdOctaveBank::ShareTable shares {};
};
} // namespace brevalo::detail
