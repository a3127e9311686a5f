#pragma once
// Steep band filters for the late tail, each band's edge moved away from a neighbour
// that decays faster.

#include "BandLanes.h"
#include "brevalo/BandFilters.h"

#include <array>
#include <cstddef>

namespace brevalo::detail
{
/** Tenth-order elliptic band-passes, one per octave band, for the tail's noise. Where two
    bands meet, the one that rings longer stops 50 dB down exactly at their shared edge and
    the other one's pass band reaches across its transition: no octave then holds more than
    -50 dB of a slower neighbour, and the spectrum has no hole between the bands. */
class TailBands
{
public:
    static constexpr std::size_t kSections = 5;
    using Sections = std::array<std::array<Biquad, kSections>, kLanes>;

    /** `decayTime` per band in seconds; bands without a filterable octave at `sampleRate`
        get silent filters. */
    TailBands (const std::array<double, kLanes>& decayTime, double sampleRate);

    const Sections& sections() const { return cascade; }

    /** Each band's output power for white noise of unit variance (0 for a silent band). */
    std::array<double, kLanes> noisePower() const;

    /** The same through the filter run forwards and then backwards (without delay): what
        a measurement through them finds of white noise. */
    std::array<double, kLanes> twoPassPower() const;

    /** A band's power response at `omega` radians per sample, one pass. */
    static double powerAt (const std::array<Biquad, kSections>& band, double omega);

    /** Samples for the filters to forget a zero start by some 35 dB of energy. */
    std::size_t settlingSamples() const { return settling; }

private:
    Sections cascade {};
    std::size_t settling = 0;
};
} // namespace brevalo::detail
