#pragma once
// Room-acoustic measurements of a response: band filtering, Schroeder decay curves and
// the decay time fitted to them, normalised echo density (Abel & Huang).

#include "brevalo/BandFilters.h"
#include "brevalo/Materials.h"
#include "brevalo/Room.h"

#include <algorithm>
#include <cmath>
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
