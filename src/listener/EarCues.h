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
        peak within +-1 ms of the phase-transform cross-correlation over 150 Hz-1.5 kHz, to
        1/16 sample. The phase transform makes it blind to a colour both ears share (a
        room's bands, an equaliser), so a reflection's ITD compares with the set's own. */
    double itd() const { return timeDifference; }
    /** Left over right level in dB in the octave centred on `centreHz`: the mean over the
        octave's frequencies of the level difference at each, which a colour both ears share
        leaves as it is. */
    double ild (double centreHz) const;

private:
    double timeDifference = 0.0;
    double rate;
    std::vector<double> powerLeft, powerRight; // per bin of the analysis transform
};
} // namespace nuvarel
