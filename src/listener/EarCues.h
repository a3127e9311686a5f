#pragma once
// The two cues that place a sound left or right: the interaural time difference and the
// interaural level difference per octave, measured on a pair of ear signals.

#include <vector>

namespace nuvarel
{
class EarCues
{
public:
    /** Measures `left` and `right` (same rate, any lengths) at `sampleRate`. */
    EarCues (const std::vector<float>& left, const std::vector<float>& right, double sampleRate);

    /** Seconds the left ear leads the right (positive: the sound is on the left), from the
        peak of the cross-correlation below 1.5 kHz within +-1 ms, to 1/16 sample. */
    double itd() const { return timeDifference; }
    /** Left over right energy in dB in the octave centred on `centreHz`. */
    double ild (double centreHz) const;

private:
    double timeDifference = 0.0;
    double rate;
    std::vector<double> powerLeft, powerRight; // per bin of the analysis transform
};
} // namespace nuvarel
