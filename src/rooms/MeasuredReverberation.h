#pragma once
// Reverberation times measured on a response, as a room acoustician measures them in a hall:
// each octave band filtered out, its energy decay by Schroeder backward integration, and a
// straight line fitted to that decay from -5 to -35 dB (T30). Plain C++, for the tools.

#include "brevalo/BandFilters.h"
#include "brevalo/Materials.h"

#include <array>
#include <vector>

namespace nuvarel
{
class MeasuredReverberation
{
public:
    using BandTimes = std::array<double, brevalo::kOctaveBands.size()>;

    /** T30 in seconds for each of the eight octave bands of `response`. NaN for a band whose
        decay never falls 35 dB (a silent band) or whose octave reaches past 0.45 of the rate. */
    static BandTimes t30 (const std::vector<float>& response, double sampleRate);

    /** T30 of a response that is already one band: -60 dB over the slope of the least-squares
        line through its energy decay between -5 and -35 dB (RoomAcoustics::decayTime). NaN when
        it never falls that far by itself. */
    static double t30OfBand (const std::vector<double>& band, double sampleRate);

    /** A sixth-order Butterworth band-pass from centre / sqrt 2 to centre * sqrt 2 (the octave
        around `centreHz`), as three sections with unit gain at the centre; -3 dB exactly at
        the band edges. */
    static std::array<brevalo::Biquad, 3> octaveBandPass (double centreHz, double sampleRate);
};
} // namespace nuvarel
