#pragma once
// Third-octave band filters for the late tail's noise, three to each octave band.

#include "BandLanes.h"
#include "brevalo/BandFilters.h"

#include <array>
#include <cstddef>

namespace brevalo::detail
{
/** Sixth-order Butterworth band-passes a third of an octave wide, three to each octave
    (below, at and above its centre), in three groups of eight lanes: group j holds third j
    of every octave, so a group runs beside the octave bands' own lanes. Neighbouring thirds
    cross at -3 dB and their noise powers sum flat within 0.1 dB, so noise whose level and
    decay change from one third to the next has a spectrum without steps; a third reaches
    -18 dB a sixth of an octave past its edge, so little of it decays in its neighbours. */
class ThirdOctaveBank
{
public:
    static constexpr std::size_t kThirds = 3;
    static constexpr std::size_t kSections = 3;
    using Sections = std::array<std::array<Biquad, kSections>, kLanes>;
    /** A value per octave band and third: [octave][third][band]. */
    using ShareTable = std::array<std::array<std::array<double, kLanes>, kThirds>, kLanes>;

    /** Thirds of the octaves marked in `octaveUsed` whose top edge lies below 0.49 fs;
        every other third has a silent filter. */
    ThirdOctaveBank (double sampleRate, const std::array<bool, kLanes>& octaveUsed);

    const Sections& group (std::size_t third) const { return groups[third]; }
    bool used (std::size_t third, std::size_t band) const { return inUse[third][band]; }

    /** Third j of octave b's centre in Hz. */
    static double centre (std::size_t third, std::size_t band);

    /** [octave][third][band]: the mean of the third's power response over the octave's
        nominal edges (a factor sqrt 2 either side of its centre), in linear frequency: how
        much of the third's white noise an octave measured with sharp edges holds, as a
        density. The shares of all thirds sum to about 1 in every octave. */
    const ShareTable& octaveShares() const { return shares; }

    /** The frequency axis the thirds' responses are exact on: tan (pi f / fs). */
    double warped (double frequency) const;

    /** Third (third, band)'s power response at warped frequency `w` (0 for a silent third). */
    double powerAt (std::size_t third, std::size_t band, double w) const
    {
        if (! inUse[third][band])
            return 0.0;
        const double omega = (w * w - warpedCentreSq[third][band]) / (w * warpedWidth[third][band]);
        const double omegaSq = omega * omega;
        return 1.0 / (1.0 + omegaSq * omegaSq * omegaSq);
    }

private:
    std::array<Sections, kThirds> groups {};
    std::array<std::array<bool, kLanes>, kThirds> inUse {};
    double sampleRate;
    double warpedCentreSq[kThirds][kLanes] {}, warpedWidth[kThirds][kLanes] {};
    ShareTable shares {};
};
} // namespace brevalo::detail
