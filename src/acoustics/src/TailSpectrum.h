#pragma once
// The late tail's level and decay in every third of an octave, smooth across frequency.

#include "BandLanes.h"
#include "ThirdOctaveBank.h"

#include <array>
#include <cstddef>

namespace brevalo::detail
{
/** A room's late field changes its level and its decay rate smoothly with frequency; its
    eight octave figures are samples of that. Each third of an octave takes its level (in
    dB) and its decay rate on the straight line, in octaves, from its own octave's figure
    towards its neighbour's (an octave at either end of the range, or next to a silent one,
    holds its own), so the spectrum falls a third of the way to the neighbour per third.
    The octaves' figures are then corrected so that each octave as a whole, its three thirds
    and the skirts of the others included, still has the level it asked for and the T30
    of its own decay time: the thirds above and below an octave's centre decay at its
    neighbours' rates, faster and slower, and the slower ones would otherwise stretch its
    decay. */
class TailSpectrum
{
public:
    /** `octaveDensity`: each octave's noise amplitude (white noise of that standard
        deviation, ahead of a unit-gain filter) at the tail's reference instant, as the
        filters that measured it see it; `densityShares`: how much of each third's white
        noise those filters see, as a density ([octave][third][band]); 0 for an octave
        without a tail. `decayTime`: each octave's time to fall 60 dB, in seconds;
        `duration`: from the reference instant to the response's end, in seconds. */
    TailSpectrum (const ThirdOctaveBank& bank, const std::array<double, kLanes>& octaveDensity,
                  const ThirdOctaveBank::ShareTable& densityShares, const std::array<double, kLanes>& decayTime,
                  double sampleRate, double duration);

    /** Third j of octave b's noise amplitude at the reference instant (0: silent). */
    double amplitude (std::size_t third, std::size_t band) const { return thirdAmplitude[third][band]; }

    /** Its amplitude's ratio from one sample to the next. */
    double decayPerSample (std::size_t third, std::size_t band) const { return thirdDecay[third][band]; }

private:
    using PerThird = std::array<std::array<double, kLanes>, ThirdOctaveBank::kThirds>;

    /** The thirds' values on the lines through the octaves' `node` values. */
    PerThird interpolate (const std::array<double, kLanes>& node) const;
    /** T30 of octave b when the thirds have `amplitude` and decay `rate` (1/s, amplitude),
        integrated over `duration` seconds. */
    double octaveDecayTime (std::size_t b, const PerThird& amplitude, const PerThird& rate, double duration) const;

    const ThirdOctaveBank& bank;
    std::array<bool, kLanes> active {};
    PerThird thirdAmplitude {}, thirdDecay {};
};
} // namespace brevalo::detail
