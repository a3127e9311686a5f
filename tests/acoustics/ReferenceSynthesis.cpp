/*
 * Builds a reference impulse response for a shoebox room by the image-source method. It sizes the
 * buffer from the longest Eyring decay and derives one area-weighted absorption per octave band.
 * It then adds each image's attenuated impulse into a per-band buffer, band-filters each buffer
 * and sums them, then scales the sum to unit peak. Counters in the result record images added,
 * images landing on the last sample, and images landing exactly on the length.
 */
#include "ReferenceSynthesis.h"

#include "brevalo/BandFilters.h"
#include "brevalo/Materials.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace reference
{
namespace
{
// Zero, negative values and NaN all map to 0 before the unsigned cast.
std::uint64_t toCount (double v) { return v > 0.0 ? static_cast<std::uint64_t> (v) : 0; }

void runSection (brevalo::Biquad s, std::vector<double>& signal)
{
    // The section is taken by value and its state zeroed, so each buffer is filtered from rest in
    // transposed direct form II and the caller's coefficients are left untouched.
    s.z1 = s.z2 = 0.0;
    for (auto& v : signal)
    {
        const double x = v;
        const double y = s.b0 * x + s.z1;
        s.z1 = s.b1 * x - s.a1 * y + s.z2;
        s.z2 = s.b2 * x - s.a2 * y;
        v = y;
    }
}
} // namespace

Result synthesise (const brevalo::Room& room, int filterMode, double damping, int maxOrder)
{
    Result result;
    const double fs = room.sampleRate;

    // Length.
    double t = 0.0;
    for (int b : brevalo::kOctaveBands)
        t = std::max (t, room.rt60_eyring (b));
    // Length is 1.2 times the longest band's RT60 in samples, clamped to one to twenty seconds.
    // For example, at 48 kHz with t = 0.5 s, a = 28800, which is raised to lMin = 48000.
    const std::uint64_t a = toCount (std::floor (1.2 * fs * t));
    const std::uint64_t lMin = toCount (std::floor (fs));
    const std::uint64_t lMax = toCount (std::floor (20.0 * fs));
    const std::uint64_t length = std::min (std::max (a, lMin), lMax);
    const auto L = static_cast<long long> (length);

    // Per-band constants and buffers.
    std::map<int, double> alpha, air;
    std::map<int, std::vector<double>> bands;
    for (int b : brevalo::kOctaveBands)
    {
        const double af = brevalo::absorption (room.floor, b);
        const double ac = brevalo::absorption (room.ceiling, b);
        const double afr = brevalo::absorption (room.front, b);
        const double ab = brevalo::absorption (room.back, b);
        const double al = brevalo::absorption (room.left, b);
        const double ar = brevalo::absorption (room.right, b);
        const double slw = room.length * room.width;
        const double swh = room.width * room.height;
        const double slh = room.length * room.height;
        // Absorption averaged over the six surfaces with each pair weighted by its area (the total
        // surface is twice the sum of the three areas), then scaled by damping. It is clamped to
        // [0, 0.99] so that 1 - alpha stays positive.
        double mean = damping * ((af + ac) * slw + (afr + ab) * swh + (al + ar) * slh) / (2.0 * (slw + swh + slh));
        if (mean < 0.0)
            mean = 0.0;
        if (mean > 0.99)
            mean = 0.99;
        alpha[b] = mean;
        air[b] = brevalo::airAbsorption().at (b);
        bands[b].assign (length, 0.0);
    }

    // Images.
    const double l = room.length, w = room.width, h = room.height;
    const double sx = room.sourceX, sy = room.sourceY, sz = room.sourceZ;
    const double mx = room.micX, my = room.micY, mz = room.micZ;
    // Each image is a lattice index (i, j, k) plus a parity per axis. Odd parity mirrors the
    // source across that axis, as in 2l - sx.
    const int parityPairs[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 } };
    for (int i = -maxOrder; i <= maxOrder; ++i)
        for (int j = -maxOrder; j <= maxOrder; ++j)
            for (int k = -maxOrder; k <= maxOrder; ++k)
                for (int px = 0; px <= 1; ++px)
                    for (const auto& pair : parityPairs)
                    {
                        const int py = pair[0], pz = pair[1];
                        const double dx = px == 0 ? 2 * i * l - mx + sx : 2 * i * l - mx + (2 * l - sx);
                        const double dy = py == 0 ? 2 * j * w - my + sy : 2 * j * w - my + (2 * w - sy);
                        const double dz = pz == 0 ? 2 * k * h - mz + sz : 2 * k * h - mz + (2 * h - sz);
                        const double d = std::sqrt (dx * dx + dy * dy + dz * dz);
                        // Reflection count is the lattice distance plus one per mirrored axis. c
                        // == 0 is the direct path, which is never added.
                        const int c = std::abs (i) + std::abs (j) + std::abs (k) + px + py + pz;
                        // Images closer than 1 cm are skipped, which keeps the 1/d gain bounded.
                        if (d < 0.01)
                            continue;
                        // Arrival sample is d times fs times a fixed per-metre factor, rounded
                        // half up by adding 0.5 and truncating.
                        const auto n = static_cast<long long> (std::trunc (d * (fs * 0.0029154518950437317) + 0.5));
                        // Counted before the range check, so images one past the end are recorded
                        // though never added.
                        if (n == L && c != 0)
                            ++result.imagesAtLength;
                        if (n < 0 || n >= L)
                            continue;
                        if (c == 0)
                            continue;
                        if (n == L - 1)
                            ++result.imagesAtLastSample;
                        ++result.imagesAdded;
                        for (int b : brevalo::kOctaveBands)
                            bands[b][static_cast<std::size_t> (n)] +=
                                std::pow (1.0 - alpha[b], c) * std::exp (-air[b] * d) * (1.0 / d);
                    }

    // Band filtering and summation.
    std::vector<double> sum (length, 0.0);
    for (int b : brevalo::kOctaveBands)
    {
        auto& buffer = bands[b];
        double p = 0.0;
        for (double v : buffer)
            p = std::max (p, std::abs (v));
        // Band edges are b/√2 and b·√2, limited to at least 20 Hz and at most 0.49 fs. A band
        // whose peak is under 1e-12 or whose edges cross is left out of the sum.
        const double lo = std::max (b * 0.7071067811865475, 20.0);
        const double hi = std::min (b * 1.4142135623730951, 0.49 * fs);
        const double centre = std::min (static_cast<double> (b), 0.49 * fs);
        if (! (p >= 1e-12 && hi > lo))
            continue;
        // Mode 0 runs the two cascaded sections from butter4Bandpass. Any other mode runs a single
        // bandpass biquad at the centre frequency, clamped to 0.49 fs.
        if (filterMode == 0)
        {
            const auto sections = brevalo::butter4Bandpass (lo, hi, fs);
            runSection (sections[0], buffer);
            runSection (sections[1], buffer);
        }
        else
        {
            runSection (brevalo::bandpassBiquad (centre, fs), buffer);
        }
        for (std::size_t n = 0; n < length; ++n)
            sum[n] += buffer[n];
    }

    // Normalisation.
    double peak = 0.0;
    for (double v : sum)
        peak = std::max (peak, std::abs (v));
    // An all-zero sum stays zero; otherwise its largest magnitude becomes 1.
    if (peak > 0.0)
        for (auto& v : sum)
            v *= 1.0 / peak;

    result.ir = std::move (sum);
    return result;
}
} // namespace reference
