#pragma once
// The late tail's raw material: white noise per band, band filters without their gains, and
// a start of those filters in the state noise leaves them in, eight bands side by side.

#include "BandLanes.h"
#include "brevalo/BandFilters.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace brevalo::detail
{
/** Variance 1/12 of the noise's [-1/2, 1/2) to variance 1: 2 sqrt 3. */
inline constexpr double kUniformToUnitVariance = 3.4641016151377546;

inline std::uint64_t splitMix (std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/** White noise in [-1/2, 1/2), an independent xorshift generator per lane. `stream` tells
    apart the generators one seed drives (one per group of bands). */
struct NoiseLanes
{
#if defined(__GNUC__) && ! defined(BREVALO_PORTABLE_LANES)
    LaneBits state;
#else
    std::int64_t state[kLanes];
#endif

    explicit NoiseLanes (std::uint32_t seed, std::uint32_t stream = 0)
    {
        std::uint64_t chain = seed | (static_cast<std::uint64_t> (stream) << 32);
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            chain = splitMix (chain);
            state[b] = static_cast<std::int64_t> (chain != 0 ? chain : 1); // the one state xorshift never leaves
        }
    }

    BREVALO_ALWAYS_INLINE Lanes next()
    {
#if defined(__GNUC__) && ! defined(BREVALO_PORTABLE_LANES)
        // Logical right shifts on the bits as unsigned.
        using Unsigned = std::uint64_t __attribute__ ((vector_size (kLanes * sizeof (std::uint64_t))));
        auto x = reinterpret_cast<Unsigned&> (state);
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        state = reinterpret_cast<LaneBits&> (x);
        // The top 52 bits as the mantissa of a double in [1, 2), then shifted to centre.
        const Unsigned bits = (x >> 12) | 0x3FF0000000000000ull;
        Lanes v;
        std::memcpy (&v, &bits, sizeof v);
        return v - 1.5;
#else
        Lanes v;
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            auto x = static_cast<std::uint64_t> (state[b]);
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            state[b] = static_cast<std::int64_t> (x);
            const std::uint64_t bits = (x >> 12) | 0x3FF0000000000000ull;
            double value;
            std::memcpy (&value, &bits, sizeof value);
            v[b] = value - 1.5;
        }
        return v;
#endif
    }
};

/** One band-pass section of every band's filter, its zeros at DC and at Nyquist (as a
    Butterworth band-pass's sections have them), with its numerator scaled to b0 = 1: the
    gain goes into the tail's envelope, and b1 = 0, b2 = -1 leave five operations a sample.
    It keeps -a1 and -z2 so that none of them is a negation. */
struct UnitBandpassLanes
{
    Lanes b1 {}, b2 {}, a1 {}, a2 {}; // as scaled, for the settled state's model
    Lanes negatedA1 {};
    Lanes z1 {}, negatedZ2 {};

    UnitBandpassLanes() = default;

    template <std::size_t NumSections>
    UnitBandpassLanes (const std::array<std::array<Biquad, NumSections>, kLanes>& f, std::size_t index)
    {
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const auto& s = f[b][index];
            const double scale = s.b0 != 0.0 ? 1.0 / s.b0 : 0.0; // a silent band stays silent
            b1[b] = s.b1 * scale;
            b2[b] = s.b2 * scale;
            a1[b] = s.a1;
            a2[b] = s.a2;
        }
        negatedA1 = -a1;
    }

    void setState (Lanes first, Lanes second)
    {
        z1 = first;
        negatedZ2 = -second;
    }

    BREVALO_ALWAYS_INLINE Lanes process (Lanes x)
    {
        const Lanes y = x + z1;
        z1 = negatedA1 * y - negatedZ2;
        negatedZ2 = x + a2 * y;
        return y;
    }
};

/** A band filter of NumSections unit sections in cascade, every band side by side. */
template <std::size_t NumSections>
struct UnitCascade
{
    std::array<UnitBandpassLanes, NumSections> section;

    explicit UnitCascade (const std::array<std::array<Biquad, NumSections>, kLanes>& f)
    {
        for (std::size_t i = 0; i < NumSections; ++i)
            section[i] = UnitBandpassLanes (f, i);
    }

    BREVALO_ALWAYS_INLINE Lanes process (Lanes x)
    {
        for (auto& s : section)
            x = s.process (x);
        return x;
    }
};

/** The gain a unit cascade leaves out, per band: the product of the sections' b0. */
template <std::size_t NumSections>
double unitGain (const std::array<Biquad, NumSections>& sections)
{
    double gain = 1.0;
    for (const auto& s : sections)
        gain *= s.b0;
    return gain;
}

/** Puts noise filters straight into a state such as white noise leaves them in once
    settled, instead of running them on noise for as long as they ring (at 63 Hz, more
    than half a second). The settled state is Gaussian, its covariance P the solution of
    P = A P A' + v B B' for the cascade's state-space form (A, B) and the noise's variance v;
    it is summed by doubling, P += M P M' with M = A^(2^k), until M has died away. A state
    is then L g, with P = L L' and g independent draws of unit variance. L depends on the
    filters alone, so one factor serves every tail through the same filters. */
template <std::size_t NumSections>
class SettledState
{
public:
    static constexpr std::size_t kStates = 2 * NumSections;

    explicit SettledState (const UnitCascade<NumSections>& cascade)
    {
        using Matrix = Lanes[kStates][kStates];
        // States (z1, z2) of each section in turn. A unit section's input is the noise plus
        // the z1 of every section before it: y = u + z1, z1' = (b1 - a1) u - a1 z1 + z2,
        // z2' = (b2 - a2) u - a2 z1.
        Matrix a {};
        Lanes b[kStates] {};
        for (std::size_t i = 0; i < NumSections; ++i)
        {
            const auto& s = cascade.section[i];
            const Lanes gain1 = s.b1 - s.a1, gain2 = s.b2 - s.a2;
            for (std::size_t j = 0; j < i; ++j)
            {
                a[2 * i][2 * j] = gain1;
                a[2 * i + 1][2 * j] = gain2;
            }
            a[2 * i][2 * i] = -s.a1;
            a[2 * i][2 * i + 1] = splat (1.0);
            a[2 * i + 1][2 * i] = -s.a2;
            b[2 * i] = gain1;
            b[2 * i + 1] = gain2;
        }

        constexpr double kNoiseVariance = 1.0 / 12.0; // uniform on [-1/2, 1/2)
        Matrix p, m, t;
        for (std::size_t r = 0; r < kStates; ++r)
            for (std::size_t c = 0; c < kStates; ++c)
            {
                p[r][c] = b[r] * b[c] * kNoiseVariance;
                m[r][c] = a[r][c];
            }
        const auto product = [] (const Matrix& x, const Matrix& y, bool transposeY, Matrix& out)
        {
            for (std::size_t r = 0; r < kStates; ++r)
                for (std::size_t c = 0; c < kStates; ++c)
                {
                    Lanes sum {};
                    for (std::size_t k = 0; k < kStates; ++k)
                        sum = sum + x[r][k] * (transposeY ? y[c][k] : y[k][c]);
                    out[r][c] = sum;
                }
        };
        // A pole of radius r needs 2^k steps with r^(2^k) negligible: some 17 doublings at 63 Hz.
        for (int doubling = 0; doubling < 40; ++doubling)
        {
            Matrix mp;
            product (m, p, false, mp);
            product (mp, m, true, t);
            Lanes largest {};
            for (std::size_t r = 0; r < kStates; ++r)
                for (std::size_t c = 0; c < kStates; ++c)
                {
                    p[r][c] = p[r][c] + t[r][c];
                    largest = larger (magnitude (t[r][c]), largest);
                }
            Lanes reach {};
            for (std::size_t r = 0; r < kStates; ++r)
                reach = larger (magnitude (p[r][r]), reach);
            bool settled = true;
            for (std::size_t lane = 0; lane < kLanes; ++lane)
                settled = settled && ! (largest[lane] > 1e-15 * reach[lane]);
            if (settled)
                break;
            product (m, m, false, t);
            std::memcpy (&m, &t, sizeof m);
        }

        // Cholesky, lane by lane; a pivot that rounding leaves at or below zero is a direction
        // the noise does not reach, and stays at zero.
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            for (std::size_t c = 0; c < kStates; ++c)
            {
                double pivot = p[c][c][lane];
                for (std::size_t k = 0; k < c; ++k)
                    pivot -= l[c][k][lane] * l[c][k][lane];
                if (! (pivot > 1e-14 * p[c][c][lane]))
                    continue;
                const double root = std::sqrt (pivot);
                l[c][c][lane] = root;
                for (std::size_t r = c + 1; r < kStates; ++r)
                {
                    double v = p[r][c][lane];
                    for (std::size_t k = 0; k < c; ++k)
                        v -= l[r][k][lane] * l[c][k][lane];
                    l[r][c][lane] = v / root;
                }
            }
    }

    /** Sets `cascade` (the filters the factor was made for) to a settled state drawn from `noise`. */
    void start (UnitCascade<NumSections>& cascade, NoiseLanes& noise) const
    {
        // Unit-variance draws: sums of twelve uniforms, close enough to Gaussian for a start.
        Lanes g[kStates];
        for (auto& draw : g)
        {
            Lanes sum {};
            for (int k = 0; k < 12; ++k)
                sum = sum + noise.next();
            draw = sum;
        }
        for (std::size_t i = 0; i < NumSections; ++i)
        {
            Lanes z1 {}, z2 {};
            for (std::size_t k = 0; k <= 2 * i + 1; ++k)
            {
                z1 = z1 + l[2 * i][k] * g[k];
                z2 = z2 + l[2 * i + 1][k] * g[k];
            }
            cascade.section[i].setState (z1, z2);
        }
    }

private:
    Lanes l[kStates][kStates] {};
};
} // namespace brevalo::detail
