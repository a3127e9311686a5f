/*
 * Analyses an HRTF set as a diffuse field hears it. The constructor finds the set's common
 * lead-in, then samples an even spiral of directions, transforms both ears together and sums
 * per-bin left power, right power and cross-spectrum. From these come the smoothed mean power and
 * the unsmoothed coherence, and designEqualiser turns the mean power into a minimum-phase inverse
 * filter, also on the flat defaults when the set is invalid.
 */
#include "DiffuseField.h"
#include "Fft.h"
#include "HrtfSet.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** Averages `values` (per bin, bins 0..n/2) over a sixth of an octave around each bin. */
std::vector<double> smoothed (const std::vector<double>& values)
{
    // Prefix sums make each window's mean one subtraction. The window runs from k / 2^(1/12) to k
    // * 2^(1/12): for k = 100 that is bins 94..106, 13 bins; bin 0 averages only itself and the
    // top end is clamped to the last bin.
    const std::size_t bins = values.size();
    std::vector<double> prefix (bins + 1, 0.0);
    for (std::size_t k = 0; k < bins; ++k)
        prefix[k + 1] = prefix[k] + values[k];
    std::vector<double> out (bins);
    const double half = std::pow (2.0, 1.0 / 12.0);
    for (std::size_t k = 0; k < bins; ++k)
    {
        const auto lo = static_cast<std::size_t> (std::floor (static_cast<double> (k) / half));
        const auto hi = std::min (bins - 1, static_cast<std::size_t> (std::ceil (static_cast<double> (k) * half)));
        out[k] = (prefix[hi + 1] - prefix[lo]) / static_cast<double> (hi + 1 - lo);
    }
    return out;
}

// First sample reaching a tenth of the peak magnitude; an empty or all-zero response gives 0.
int onset (const std::vector<float>& h)
{
    float peak = 0.0f;
    for (float v : h)
        peak = std::max (peak, std::abs (v));
    for (std::size_t i = 0; i < h.size(); ++i)
        if (std::abs (h[i]) >= 0.1f * peak)
            return static_cast<int> (i);
    return 0;
}
} // namespace

DiffuseField::DiffuseField (HrtfSet& set, std::size_t fftSize)
    : size (Fft::powerOfTwoAtLeast (fftSize)),
      rate (set.valid() ? set.sampleRate() : 48000.0)
{
    const std::size_t bins = size / 2 + 1;
    meanPower.assign (bins, 1.0);
    interauralCoherence.assign (bins, 1.0);
    if (! set.valid())
    {
        designEqualiser();
        return;
    }

    lead = set.length();
    for (unsigned m = 0; m < set.directions(); ++m)
    {
        float x, y, z;
        set.measuredDirection (m, x, y, z);
        const auto ears = set.responsesTowards (x, y, z);
        lead = std::min ({ lead, onset (ears.left), onset (ears.right) });
    }
    // Keeps two samples before the earliest onset over all measured directions, clamped at zero.
    lead = std::max (0, lead - 2);

    const Fft fft (size);
    std::vector<double> left (bins, 0.0), right (bins, 0.0), cross (bins, 0.0);
    std::vector<std::complex<double>> both (size);
    for (int i = 0; i < kDirections; ++i)
    {
        // Spherical Fibonacci points: z steps evenly from 1 - 1/N down to -1 + 1/N, and the
        // azimuth advances by the golden angle pi(3 - sqrt 5), about 137.5 degrees.
        const double z = 1.0 - (2.0 * i + 1.0) / kDirections;
        const double phi = i * kPi * (3.0 - std::sqrt (5.0));
        const double r = std::sqrt (std::max (0.0, 1.0 - z * z));
        const auto ears = set.responsesTowards (r * std::cos (phi), r * std::sin (phi), z);
        // Both ears in one transform: left in the real part, right in the imaginary.
        std::fill (both.begin(), both.end(), std::complex<double> {});
        for (std::size_t t = 0; t < std::min (ears.left.size(), size); ++t)
            both[t] = { ears.left[t], ears.right[t] };
        fft.forward (both);
        for (std::size_t k = 0; k < bins; ++k)
        {
            // Unpacking the two real ears: L = (X[k] + conj X[N-k]) / 2 and R = -i (X[k] - conj
            // X[N-k]) / 2; the modulo maps k = 0 onto itself.
            const auto a = both[k], b = std::conj (both[(size - k) % size]);
            const auto l = 0.5 * (a + b), rr = std::complex<double> (0.0, -0.5) * (a - b);
            left[k] += std::norm (l);
            right[k] += std::norm (rr);
            cross[k] += (l * std::conj (rr)).real();
        }
    }
    // The power is smoothed for the equaliser; the coherence keeps its fine structure, which
    // is what the cross-correlation within +-1 ms is made of.
    const auto sl = smoothed (left), sr = smoothed (right);
    for (std::size_t k = 0; k < bins; ++k)
    {
        // Coherence is the summed cross-spectrum over the geometric mean of the summed powers,
        // clamped to -1..1, and 1 where either ear has no power.
        meanPower[k] = 0.5 * (sl[k] + sr[k]) / kDirections;
        const double norm = std::sqrt (left[k] * right[k]);
        interauralCoherence[k] = norm > 0.0 ? std::clamp (cross[k] / norm, -1.0, 1.0) : 1.0;
    }
    designEqualiser();
}

void DiffuseField::designEqualiser()
{
    const std::size_t bins = size / 2 + 1;
    // The set's typical level: the median power 200 Hz-8 kHz.
    std::vector<double> middle;
    for (std::size_t k = 0; k < bins; ++k)
    {
        const double f = static_cast<double> (k) * rate / static_cast<double> (size);
        if (f >= 200.0 && f <= 8000.0)
            middle.push_back (meanPower[k]);
    }
    double typical = 1.0;
    if (! middle.empty())
    {
        // Upper median for an even count. At 48 kHz on 2048 points (23.4 Hz bins) the range is
        // bins 9..341, 333 values; with no bin in range the level stays 1.
        std::nth_element (middle.begin(), middle.begin() + static_cast<long> (middle.size() / 2), middle.end());
        typical = middle[middle.size() / 2];
    }
    // Powers below the typical level minus kMaxLiftDb (a factor of about 31.6) are raised to it
    // before inverting, which caps the lift.
    const double floorPower = typical * std::pow (10.0, -kMaxLiftDb / 10.0);

    // Minimum phase from the magnitude by the folded real cepstrum.
    const Fft fft (size);
    std::vector<std::complex<double>> spectrum (size);
    for (std::size_t k = 0; k < bins; ++k)
    {
        const double logMagnitude = -0.5 * std::log (std::max (meanPower[k], floorPower));
        spectrum[k] = logMagnitude;
        if (k > 0 && k < size - k)
            spectrum[size - k] = logMagnitude;
    }
    fft.inverse (spectrum); // the real cepstrum
    // Folding: quefrencies 0 and size/2 stay, positive ones double, negative ones go to zero;
    // exponentiating the transform of that gives the minimum-phase spectrum of the same magnitude.
    for (std::size_t n = 1; n < size / 2; ++n)
    {
        spectrum[n] *= 2.0;
        spectrum[size - n] = 0.0;
    }
    fft.forward (spectrum);
    for (auto& v : spectrum)
        v = std::exp (v);
    fft.inverse (spectrum);
    inverse.assign (size / 2, 0.0);
    // Only the first half is kept, its last eighth faded by a raised cosine: on 2048 points, 1024
    // taps faded over 768..1023.
    const std::size_t fade = size / 8;
    for (std::size_t n = 0; n < size / 2; ++n)
    {
        double w = 1.0;
        if (n >= size / 2 - fade)
            w = 0.5 + 0.5 * std::cos (kPi * static_cast<double> (n - (size / 2 - fade)) / static_cast<double> (fade));
        inverse[n] = spectrum[n].real() * w;
    }
}
} // namespace nuvarel
