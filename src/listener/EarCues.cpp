/*
 * Measures two binaural cues from a pair of ear signals. The constructor zero-pads both signals
 * into one power-of-two transform and keeps each ear's power spectrum. From the phase-only
 * cross-spectrum between 150 Hz and 1.5 kHz it builds a cross-correlation sixteen times finer than
 * the sample grid, and the peak of that correlation within ±1 ms gives the time difference. ild
 * reads only the stored spectra and rate, so it can be called any number of times once
 * construction is done.
 */
#include "EarCues.h"
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace nuvarel
{
namespace
{
constexpr std::size_t kUpsampling = 16;
constexpr double kLowestHz = 150.0;
constexpr double kCrossoverHz = 1500.0;
} // namespace

EarCues::EarCues (const std::vector<float>& left, const std::vector<float>& right, double sampleRate)
    : rate (sampleRate)
{
    const std::size_t length = std::max (left.size(), right.size());
    // Padding to at least twice the longer signal keeps the circular correlation from wrapping
    // real lags onto each other. For example, two 1000-sample signals give Fft(2000), which rounds
    // up to 2048.
    const Fft fft (2 * std::max<std::size_t> (length, 64));
    const std::size_t n = fft.size();
    std::vector<std::complex<double>> l (n), r (n);
    for (std::size_t i = 0; i < left.size(); ++i)
        l[i] = left[i];
    for (std::size_t i = 0; i < right.size(); ++i)
        r[i] = right[i];
    fft.forward (l);
    fft.forward (r);

    powerLeft.resize (n / 2 + 1);
    powerRight.resize (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        powerLeft[k] = std::norm (l[k]);
        powerRight[k] = std::norm (r[k]);
    }

    // The low-passed cross-spectrum, zero-padded so its transform is the cross-correlation
    // at kUpsampling times the rate.
    const Fft fine (n * kUpsampling);
    const std::size_t m = fine.size();
    std::vector<std::complex<double>> cross (m);
    // At 48 kHz with n = 2048, firstBin = ceil(6.4) = 7 and lastBin = floor(64) = 64.
    const auto firstBin = static_cast<std::size_t> (std::ceil (kLowestHz / sampleRate * static_cast<double> (n)));
    const auto lastBin = static_cast<std::size_t> (kCrossoverHz / sampleRate * static_cast<double> (n));
    // The loop skips bin 0 and stops below the Nyquist bin, so each kept bin has a distinct mirror
    // at m - k.
    for (std::size_t k = std::max<std::size_t> (firstBin, 1); k <= std::min (lastBin, n / 2 - 1); ++k)
    {
        const auto c = l[k] * std::conj (r[k]);
        const double size = std::abs (c);
        // The negated test also skips NaN magnitudes.
        if (! (size > 0.0))
            continue;
        // Dividing by the magnitude keeps only the phase, so a colour both ears share cannot
        // weight the peak.
        cross[k] = c / size;
        // The conjugate mirror makes the inverse real up to rounding, which is why only real() is
        // read.
        cross[m - k] = std::conj (cross[k]);
    }
    fine.inverse (cross);
    // cross[j] is sum_t l(t + j) r(t): its peak sits at (left's arrival - right's).
    const auto maxLag = static_cast<long> (std::ceil (1e-3 * sampleRate * kUpsampling));
    double best = -1e300;
    long bestLag = 0;
    for (long lag = -maxLag; lag <= maxLag; ++lag)
    {
        // Negative lags sit at the end of the circular buffer.
        const auto index = static_cast<std::size_t> (lag >= 0 ? lag : static_cast<long> (m) + lag);
        if (cross[index].real() > best)
        {
            best = cross[index].real();
            bestLag = lag;
        }
    }
    // For example, bestLag = -160 at 48 kHz gives 160 / 768000 ≈ 0.208 ms, with the left ear
    // leading.
    timeDifference = -static_cast<double> (bestLag) / (sampleRate * kUpsampling);
}

double EarCues::ild (double centreHz) const
{
    // The transform size is recovered from the n/2 + 1 stored bins.
    const double n = static_cast<double> (2 * (powerLeft.size() - 1));
    // The octave runs from centre/√2 to centre·√2. For 1 kHz at 48 kHz and n = 2048, lo =
    // ceil(30.17) = 31 and hi = floor(60.34) = 60.
    const auto lo = static_cast<std::size_t> (std::ceil (centreHz / std::sqrt (2.0) / rate * n));
    const auto hi =
        std::min (static_cast<std::size_t> (std::floor (centreHz * std::sqrt (2.0) / rate * n)), powerLeft.size() - 1);
    double sum = 0.0;
    int count = 0;
    for (std::size_t k = lo; k <= hi; ++k)
    {
        // The 1e-30 terms keep silent bins from giving log(0) or a division by zero.
        sum += 10.0 * std::log10 ((powerLeft[k] + 1e-30) / (powerRight[k] + 1e-30));
        ++count;
    }
    // An octave holding no bins, for example one above Nyquist, reports 0 dB.
    return count > 0 ? sum / count : 0.0;
}
} // namespace nuvarel
