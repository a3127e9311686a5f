#pragma once
// Room-acoustic measurements of a response: band filtering, Schroeder decay curves and
// the decay time fitted to them, normalised echo density (Abel & Huang).

#include "brevalo/BandFilters.h"
#include "brevalo/Materials.h"
#include "brevalo/Room.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace measure
{
/** The response through the engine's fourth-order filter of `band`, run twice for skirts
    steep enough that a neighbouring band's energy does not set the decay by itself. */
inline std::vector<double> bandFiltered (const std::vector<double>& ir, int band, double fs)
{
    const auto edges = brevalo::bandEdges (band, fs);
    const auto sections = brevalo::butter4Bandpass (edges.lo, edges.hi, fs);
    std::vector<double> x = ir;
    for (int pass = 0; pass < 2; ++pass)
    {
        std::vector<double> y (x.size(), 0.0);
        brevalo::runCascadeAdd (sections.data(), sections.size(), x.data(), y.data(), x.size());
        x.swap (y);
    }
    return x;
}

/** In-place radix-2 FFT (size a power of two); `inverse` conjugates the kernel and
    divides by the size. */
inline void fft (std::vector<std::complex<double>>& x, bool inverse)
{
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap (x[i], x[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * 3.14159265358979323846 / static_cast<double> (len);
        std::vector<std::complex<double>> twiddle (len / 2);
        for (std::size_t k = 0; k < len / 2; ++k)
            twiddle[k] = std::polar (1.0, angle * static_cast<double> (k));
        for (std::size_t i = 0; i < n; i += len)
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = x[i + k];
                const auto v = x[i + k + len / 2] * twiddle[k];
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
    }
    if (inverse)
        for (auto& v : x)
            v /= static_cast<double> (n);
}

/** The response split into the eight octave bands in the frequency domain: a band keeps
    the bins between its edges (where 63 Hz meets 125 Hz, at the geometric mean of the two
    nominal edges) with raised-cosine transitions 1/24 octave either side of each edge,
    and exactly nothing beyond them (a sixth-order Butterworth band-pass is still within
    10 dB a twelfth of an octave out). Zero padding of a second keeps
    the transitions' ringing from wrapping round. Two bands per inverse transform, as the
    real and imaginary parts. */
inline std::vector<std::vector<double>> octaveSplit (const std::vector<double>& ir, double fs)
{
    std::size_t size = 1;
    while (size < ir.size() + static_cast<std::size_t> (fs))
        size <<= 1;
    std::vector<std::complex<double>> spectrum (size);
    std::copy (ir.begin(), ir.end(), spectrum.begin());
    fft (spectrum, false);

    constexpr std::size_t kBands = brevalo::kOctaveBands.size();
    double edges[kBands + 1];
    for (std::size_t b = 0; b < kBands; ++b)
    {
        const auto e = brevalo::bandEdges (brevalo::kOctaveBands[b], fs);
        edges[b] = b == 0 ? e.lo : std::sqrt (edges[b] * e.lo);
        edges[b + 1] = e.hi;
    }
    constexpr double halfTransition = 1.0 / 24.0; // octaves
    const auto weight = [&] (std::size_t b, double f)
    {
        if (! (f > 0.0))
            return 0.0;
        const auto rise = [&] (double edge)
        {
            const double x = std::log2 (f / edge) / halfTransition; // -1 ... 1 across the transition
            return x <= -1.0 ? 0.0 : x >= 1.0 ? 1.0 : 0.5 - 0.5 * std::cos (0.5 * 3.14159265358979323846 * (x + 1.0));
        };
        return rise (edges[b]) * (1.0 - rise (edges[b + 1]));
    };

    std::vector<std::vector<double>> bands (kBands);
    std::vector<std::complex<double>> pair (size);
    for (std::size_t b = 0; b < kBands; b += 2)
    {
        for (std::size_t k = 0; k < size; ++k)
        {
            const std::size_t mirrored = k <= size / 2 ? k : size - k;
            const double f = static_cast<double> (mirrored) * fs / static_cast<double> (size);
            pair[k] = spectrum[k] * std::complex<double> (weight (b, f), 0.0)
                      + spectrum[k] * std::complex<double> (0.0, weight (b + 1, f));
        }
        fft (pair, true);
        bands[b].resize (ir.size());
        bands[b + 1].resize (ir.size());
        for (std::size_t n = 0; n < ir.size(); ++n)
        {
            bands[b][n] = pair[n].real();
            bands[b + 1][n] = pair[n].imag();
        }
    }
    return bands;
}

/** Backward-integrated energy in dB relative to the total. */
inline std::vector<double> schroederDb (const std::vector<double>& x)
{
    std::vector<double> curve (x.size());
    double sum = 0.0;
    for (std::size_t n = x.size(); n-- > 0;)
    {
        sum += x[n] * x[n];
        curve[n] = sum;
    }
    for (auto& v : curve)
        v = v > 0.0 ? 10.0 * std::log10 (v / sum) : -400.0;
    return curve;
}

/** Decay time (to -60 dB) of the least-squares line through the curve between `top` and
    `bottom` dB: T30 with the defaults. Negative if the curve never gets there. */
inline double decayTime (const std::vector<double>& curve, double fs, double top = -5.0, double bottom = -35.0)
{
    std::size_t a = 0;
    while (a < curve.size() && curve[a] > top)
        ++a;
    std::size_t b = a;
    while (b < curve.size() && curve[b] > bottom)
        ++b;
    if (b >= curve.size() || b < a + 3)
        return -1.0;

    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    const double m = static_cast<double> (b - a);
    for (std::size_t n = a; n < b; ++n)
    {
        const double t = static_cast<double> (n) / fs;
        st += t;
        sy += curve[n];
        stt += t * t;
        sty += t * curve[n];
    }
    const double slope = (m * sty - st * sy) / (m * stt - st * st);
    return -60.0 / slope;
}

/** Fraction of the samples of x[begin, begin + window) farther than one standard deviation
    from zero, over the fraction Gaussian noise has there (erfc(1/sqrt 2)). */
inline double echoDensity (const std::vector<double>& x, std::size_t begin, std::size_t window)
{
    double energy = 0.0;
    for (std::size_t n = begin; n < begin + window; ++n)
        energy += x[n] * x[n];
    const double deviation = std::sqrt (energy / static_cast<double> (window));
    std::size_t outside = 0;
    for (std::size_t n = begin; n < begin + window; ++n)
        outside += std::abs (x[n]) > deviation ? 1 : 0;
    return static_cast<double> (outside) / static_cast<double> (window) / 0.31731050786291415;
}

/** Eyring time of a band with every surface's absorption scaled by `damping`, the mean held
    below 0.99: the decay the image sources' reflection losses stand for. */
inline double dampedEyring (const brevalo::Room& r, int band, double damping)
{
    using brevalo::absorption;
    const double lw = r.length * r.width, wh = r.width * r.height, lh = r.length * r.height;
    const double surface = 2.0 * (lw + wh + lh);
    const double mean = damping
                        * ((absorption (r.floor, band) + absorption (r.ceiling, band)) * lw
                           + (absorption (r.front, band) + absorption (r.back, band)) * wh
                           + (absorption (r.left, band) + absorption (r.right, band)) * lh)
                        / surface;
    const double clamped = std::clamp (mean, 0.0, 0.99);
    const double volume = r.length * r.width * r.height;
    return 0.161 * volume / (4.0 * brevalo::airAbsorption().at (band) * volume - surface * std::log (1.0 - clamped));
}
} // namespace measure

namespace measure
{
/** The energy of x[from, end) in the third-octave bands centred on 1 kHz * 10^(k/10),
    k = kLowest ... kHighest (base-ten centres, 100 Hz to 10 kHz by default), in dB; each
    band sums the power spectrum's bins between its edges 10^(+-1/20) about its centre. */
inline std::vector<double> thirdOctaveLevelsDb (const std::vector<double>& x, std::size_t from, double fs,
                                                int lowest = -10, int highest = 10)
{
    std::size_t size = 1;
    while (size < x.size() - from)
        size <<= 1;
    std::vector<std::complex<double>> spectrum (size);
    std::copy (x.begin() + static_cast<std::ptrdiff_t> (from), x.end(), spectrum.begin());
    fft (spectrum, false);
    std::vector<double> levels;
    for (int k = lowest; k <= highest; ++k)
    {
        const double centre = 1000.0 * std::pow (10.0, k / 10.0);
        const double lo = centre * std::pow (10.0, -1.0 / 20.0), hi = centre * std::pow (10.0, 1.0 / 20.0);
        double sum = 0.0;
        for (std::size_t bin = 1; bin <= size / 2; ++bin)
        {
            const double f = static_cast<double> (bin) * fs / static_cast<double> (size);
            if (f >= lo && f < hi)
                sum += std::norm (spectrum[bin]);
        }
        levels.push_back (10.0 * std::log10 (sum + 1e-300));
    }
    return levels;
}
} // namespace measure
