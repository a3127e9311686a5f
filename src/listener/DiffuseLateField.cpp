/*
 * Builds and applies the short FIR sets that spread a mono late response over ears or ambisonic
 * channels. binaural derives two zero-phase shaping filters and one random-phase decorrelator from
 * a DiffuseField's coherence. ambisonic gives W a pass-through and each higher channel a
 * random-phase filter at its degree's power share. Each filter is stored as its transform on a 2 *
 * taps grid, and ears, decorrelated and channels convolve in overlap-add blocks of taps samples,
 * removing the taps/2 centring delay.
 */
#include "DiffuseLateField.h"
#include "DiffuseField.h"
#include "Fft.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kDecorrelateFromHz = 200.0; // below this a head hears a room coherently
// With keepLow, randomPhases scales the phase linearly between these: 0 at 200 Hz, half at 350 Hz,
// full from 500 Hz.
constexpr double kDecorrelateFullHz = 500.0;

/** Random phases per bin 0..half (0 at DC and Nyquist), scaled by how far above
    kDecorrelateFromHz the bin lies when `keepLow` (so low frequencies pass unchanged). */
std::vector<double> randomPhases (std::size_t half, double sampleRate, std::mt19937& random, bool keepLow)
{
    std::uniform_real_distribution<double> angle (-kPi, kPi);
    std::vector<double> phases (half + 1, 0.0);
    // Only bins 1..half-1 are drawn, so DC and Nyquist stay real; bins take successive draws from
    // `random`, so a seed fixes the whole filter. Bin k lies at k * rate / (2 * half), its
    // frequency on a 2 * half-point grid.
    for (std::size_t k = 1; k < half; ++k)
    {
        const double f = static_cast<double> (k) * sampleRate / (2.0 * static_cast<double> (half));
        double amount = 1.0;
        if (keepLow)
            amount = std::clamp ((f - kDecorrelateFromHz) / (kDecorrelateFullHz - kDecorrelateFromHz), 0.0, 1.0);
        phases[k] = angle (random) * amount;
    }
    return phases;
}

/** A real filter of `taps` taps from its half spectrum on a `taps`-point grid, delayed by
    taps / 2 so that it is causal. */
std::vector<double> realFilter (const std::vector<std::complex<double>>& half, std::size_t taps)
{
    const Fft fft (taps);
    // The mirrored conjugates make the spectrum Hermitian, so the inverse is real; a zero-phase
    // input comes out symmetric about taps / 2.
    std::vector<std::complex<double>> full (taps);
    for (std::size_t k = 0; k <= taps / 2; ++k)
    {
        // A delay of taps / 2 is (-1)^k on this grid.
        const auto v = half[k] * ((k & 1u) != 0 ? -1.0 : 1.0);
        full[k] = v;
        if (k > 0 && k < taps / 2)
            full[taps - k] = std::conj (v);
    }
    full[0] = full[0].real();
    full[taps / 2] = full[taps / 2].real();
    fft.inverse (full);
    std::vector<double> h (taps);
    for (std::size_t n = 0; n < taps; ++n)
        h[n] = full[n].real();
    return h;
}
} // namespace

std::vector<std::complex<double>> DiffuseLateField::transformOf (const std::vector<double>& h, std::size_t size)
{
    // Zero-padded before the transform, keeping bins 0..size/2 as the input is real. At size = 2 *
    // taps, a taps-long block and a taps-long filter convolve without wrapping round.
    const Fft fft (size);
    std::vector<std::complex<double>> x (size);
    for (std::size_t n = 0; n < std::min (h.size(), size); ++n)
        x[n] = h[n];
    fft.forward (x);
    x.resize (size / 2 + 1);
    return x;
}

DiffuseLateField DiffuseLateField::binaural (const DiffuseField& field, std::uint32_t seed)
{
    DiffuseLateField late;
    late.taps = field.fftSize();
    const std::size_t half = late.taps / 2;
    std::mt19937 random (seed);
    const auto phases = randomPhases (half, field.sampleRate(), random, false);
    std::vector<std::complex<double>> a (half + 1), b (half + 1), v (half + 1);
    for (std::size_t k = 0; k <= half; ++k)
    {
        // Coherence 1 gives a = 1, b = 0 (identical ears); 0 gives a = b = 0.707; -1 gives a = 0,
        // b = 1 (opposite ears).
        const double gamma = std::clamp (field.coherence()[k], -1.0, 1.0);
        a[k] = std::sqrt (0.5 * (1.0 + gamma));
        b[k] = std::sqrt (0.5 * (1.0 - gamma));
        v[k] = std::polar (1.0, phases[k]);
    }
    // The order a, b, decorrelator matters: ears reads spectra 0 and 1, and decorrelated reads
    // filter 2.
    for (const auto* h : { &a, &b, &v })
    {
        late.spectra.push_back (transformOf (realFilter (*h, late.taps), 2 * late.taps));
        late.passThrough.push_back (false);
    }
    return late;
}

DiffuseLateField DiffuseLateField::ambisonic (int order, double sampleRate, std::uint32_t seed)
{
    DiffuseLateField late;
    // 40 ms rounded up to a power of two: 2048 taps at 48 kHz.
    late.taps = Fft::powerOfTwoAtLeast (static_cast<std::size_t> (0.04 * sampleRate));
    const std::size_t half = late.taps / 2;
    std::mt19937 random (seed);
    const int n = std::max (order, 0);
    // ACN order, degree by degree with m from -degree to degree, so each channel's index is
    // degree^2 + degree + m; a negative order leaves W alone. Order 1 gives W plus three filters
    // at gain sqrt(1/3), power 1/3.
    for (int degree = 0; degree <= n; ++degree)
        for (int m = -degree; m <= degree; ++m)
        {
            if (degree == 0)
            {
                // W keeps an empty spectrum; passThrough marks it so its bins are never read.
                late.spectra.emplace_back();
                late.passThrough.push_back (true);
                continue;
            }
            const auto phases = randomPhases (half, sampleRate, random, false);
            const double gain = std::sqrt (1.0 / (2.0 * degree + 1.0));
            std::vector<std::complex<double>> h (half + 1);
            for (std::size_t k = 0; k <= half; ++k)
                h[k] = std::polar (gain, phases[k]);
            late.spectra.push_back (transformOf (realFilter (h, late.taps), 2 * late.taps));
            late.passThrough.push_back (false);
        }
    return late;
}

std::vector<double> DiffuseLateField::filter (int c) const
{
    const auto& s = spectra.at (static_cast<std::size_t> (c));
    if (passThrough[static_cast<std::size_t> (c)])
    {
        // Pass-through as a unit impulse at taps / 2, the same centring delay the other filters
        // carry.
        std::vector<double> h (taps, 0.0);
        h[taps / 2] = 1.0;
        return h;
    }
    const Fft fft (2 * taps);
    std::vector<std::complex<double>> full (2 * taps);
    // The filter was zero-padded to the 2 * taps grid, so after restoring the Hermitian half its
    // taps come back in the first taps samples.
    for (std::size_t k = 0; k <= taps; ++k)
    {
        full[k] = s[k];
        if (k > 0 && k < taps)
            full[2 * taps - k] = std::conj (s[k]);
    }
    fft.inverse (full);
    std::vector<double> h (taps);
    for (std::size_t i = 0; i < taps; ++i)
        h[i] = full[i].real();
    return h;
}

std::vector<std::vector<double>> DiffuseLateField::ears (const std::vector<double>& mono,
                                                         const std::vector<double>& other, std::size_t from) const
{
    const std::size_t length = mono.size();
    std::vector<std::vector<double>> out (2, std::vector<double> (length, 0.0));
    // With no samples, no taps or fewer than two filters, both ears stay zero.
    if (length == 0 || taps == 0 || spectra.size() < 2)
        return out;
    const std::size_t delay = taps / 2, size = 2 * taps;
    const Fft fft (size);
    const auto& a = spectra[0];
    const auto& b = spectra[1];
    const std::complex<double> i (0.0, 1.0);

    // One transform in, one out per block: the two inputs as the real and imaginary parts,
    // the two ears likewise.
    const std::size_t firstInput = from > taps ? from - taps : 0;
    std::vector<std::complex<double>> x (size), y (size);
    for (std::size_t start = firstInput - firstInput % taps; start < length; start += taps)
    {
        std::fill (x.begin(), x.end(), std::complex<double> {});
        const std::size_t count = std::min (taps, length - start);
        for (std::size_t t = 0; t < count; ++t)
            x[t] = { mono[start + t], start + t < other.size() ? other[start + t] : 0.0 };
        fft.forward (x);
        for (std::size_t k = 0; k <= taps; ++k)
        {
            // m is the mono spectrum and o the other realisation's at bin k; a missing `other`
            // sample counts as zero.
            const auto mirrored = std::conj (x[(size - k) % size]);
            const auto m = 0.5 * (x[k] + mirrored), o = -0.5 * i * (x[k] - mirrored);
            const auto shared = a[k] * m, apart = b[k] * o;
            // Each ear is repacked with its own Hermitian upper half, so the inverse gives left in
            // the real part and right in the imaginary.
            const auto left = shared + apart, right = shared - apart;
            y[k] = left + i * right;
            if (k > 0 && k < taps)
                y[size - k] = std::conj (left) + i * std::conj (right);
        }
        fft.inverse (y);
        for (std::size_t t = 0; t < size; ++t)
        {
            // Checked before subtracting so the unsigned index cannot wrap; the break holds
            // because n grows with t, and the += sums overlapping blocks.
            if (start + t < delay)
                continue;
            const std::size_t n = start + t - delay;
            if (n >= length)
                break;
            if (n < from)
                continue;
            out[0][n] += y[t].real();
            out[1][n] += y[t].imag();
        }
    }
    return out;
}

std::vector<double> DiffuseLateField::decorrelated (const std::vector<double>& mono, std::size_t from,
                                                    std::size_t until) const
{
    // `until` bounds the input as well as the output, so no sample from `until` on feeds the copy.
    return std::move (filtered (mono, { 2 }, from, until)[0]);
}

std::vector<std::vector<double>> DiffuseLateField::channels (const std::vector<double>& mono, std::size_t from) const
{
    std::vector<std::size_t> all (spectra.size());
    for (std::size_t c = 0; c < all.size(); ++c)
        all[c] = c;
    return filtered (mono, all, from, mono.size());
}

std::vector<std::vector<double>> DiffuseLateField::filtered (const std::vector<double>& mono,
                                                             const std::vector<std::size_t>& which, std::size_t from,
                                                             std::size_t until) const
{
    // Processing stops at `until`, but each output keeps mono's full length, zero past that point.
    const std::size_t length = std::min (mono.size(), until);
    std::vector<std::vector<double>> out (which.size(), std::vector<double> (mono.size(), 0.0));
    if (length == 0 || taps == 0)
        return out;
    const std::size_t delay = taps / 2;
    const std::size_t size = 2 * taps;
    const Fft fft (size);

    // Overlap-add, a block of `taps` input samples at a time; two filters per inverse
    // transform (one in the real part, one in the imaginary), as the filters are real.
    std::vector<std::size_t> convolved; // indices into `which`
    for (std::size_t i = 0; i < which.size(); ++i)
    {
        if (passThrough[which[i]])
            std::copy (mono.begin() + static_cast<std::ptrdiff_t> (std::min (from, length)), mono.end(),
                       out[i].begin() + static_cast<std::ptrdiff_t> (std::min (from, length)));
        else
            convolved.push_back (i);
    }
    if (convolved.empty())
        return out;

    // Output sample t needs input up to t + delay: start a block early enough for `from`.
    const std::size_t firstInput = from > taps ? from - taps : 0;
    std::vector<std::complex<double>> x (size), y (size);
    for (std::size_t start = firstInput - firstInput % taps; start < length; start += taps)
    {
        std::fill (x.begin(), x.end(), std::complex<double> {});
        const std::size_t count = std::min (taps, length - start);
        for (std::size_t i = 0; i < count; ++i)
            x[i] = mono[start + i];
        fft.forward (x);
        // Filters go in pairs per inverse transform; with an odd count the last one goes alone,
        // with a zero imaginary part.
        for (std::size_t p = 0; p < convolved.size(); p += 2)
        {
            const auto& h1 = spectra[which[convolved[p]]];
            const bool pair = p + 1 < convolved.size();
            for (std::size_t k = 0; k <= taps; ++k)
            {
                // Y1 + i Y2 for bins 0..taps; the upper half follows from each Yc's symmetry.
                const auto y1 = x[k] * h1[k];
                const auto y2 = pair ? x[k] * spectra[which[convolved[p + 1]]][k] : std::complex<double> {};
                y[k] = y1 + std::complex<double> (0.0, 1.0) * y2;
                if (k > 0 && k < taps)
                    y[size - k] = std::conj (y1) + std::complex<double> (0.0, 1.0) * std::conj (y2);
            }
            fft.inverse (y);
            for (std::size_t i = 0; i < size; ++i)
            {
                // Block output i lands at start + i - delay.
                if (start + i < delay)
                    continue;
                const std::size_t t = start + i - delay;
                if (t >= length)
                    break;
                if (t < from)
                    continue;
                out[convolved[p]][t] += y[i].real();
                if (pair)
                    out[convolved[p + 1]][t] += y[i].imag();
            }
        }
    }
    return out;
}
} // namespace nuvarel
