#include "ThirdOctaveBank.h"

#include <algorithm>
#include <cmath>

namespace brevalo::detail
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kSixthOfAnOctave = 1.122462048309373; // 2^(1/6)
} // namespace

double ThirdOctaveBank::centre (std::size_t third, std::size_t band)
{
    // Exact octaves about 1 kHz (62.5 Hz for the band called 63), so the thirds tile them.
    return 1000.0 * std::pow (2.0, static_cast<double> (band) - 4.0 + (static_cast<double> (third) - 1.0) / 3.0);
}

double ThirdOctaveBank::warped (double frequency) const { return std::tan (kPi * frequency / sampleRate); }

ThirdOctaveBank::ThirdOctaveBank (double rate, const std::array<bool, kLanes>& octaveUsed)
    : sampleRate (rate)
{
    const double nyquistWarp = 0.49 * sampleRate;
    for (std::size_t j = 0; j < kThirds; ++j)
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const double c = centre (j, b);
            const double lo = c / kSixthOfAnOctave, hi = c * kSixthOfAnOctave;
            inUse[j][b] = octaveUsed[b] && hi < nyquistWarp;
            if (! inUse[j][b])
            {
                for (auto& s : groups[j][b])
                    s = Biquad { 0.0, 0.0, 0.0, 0.0, 0.0 };
                continue;
            }
            groups[j][b] = butter6Bandpass (lo, hi, sampleRate);
            // The bilinear Butterworth band-pass's power is exact on the warped axis.
            const double warpedLo = warped (lo), warpedHi = warped (hi);
            warpedCentreSq[j][b] = warpedLo * warpedHi;
            warpedWidth[j][b] = warpedHi - warpedLo;
        }

    // Each octave's mean of every third's power, on a grid even in log frequency weighted
    // by frequency (the mean in linear frequency, as white noise spreads its power).
    constexpr int kPoints = 48;
    for (std::size_t octave = 0; octave < kLanes; ++octave)
    {
        const double c = centre (1, octave);
        const double lo = c / std::sqrt (2.0), hi = std::min (c * std::sqrt (2.0), nyquistWarp);
        if (! (hi > lo))
            continue;
        const double step = std::pow (hi / lo, 1.0 / kPoints);
        double weightSum = 0.0;
        double f = lo * std::sqrt (step);
        double sums[kThirds][kLanes] {};
        for (int i = 0; i < kPoints; ++i, f *= step)
        {
            weightSum += f;
            const double w = warped (f);
            for (std::size_t j = 0; j < kThirds; ++j)
                for (std::size_t b = 0; b < kLanes; ++b)
                    sums[j][b] += f * powerAt (j, b, w);
        }
        for (std::size_t j = 0; j < kThirds; ++j)
            for (std::size_t b = 0; b < kLanes; ++b)
                shares[octave][j][b] = sums[j][b] / weightSum;
    }
}
} // namespace brevalo::detail
