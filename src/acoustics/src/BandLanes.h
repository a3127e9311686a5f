#pragma once
// Eight octave bands side by side: a value per band in one vector, so that the filters and
// the air loss of all bands advance together.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Built for plain x86-64 the lanes are two-wide vectors; functions marked with
// BREVALO_LANE_CLONES are also compiled for wider machines (four and eight doubles per
// register) and picked when the library loads. Lane-wise IEEE arithmetic, with no
// contraction into fused multiply-adds, keeps every variant's result bit-identical.
// Thread-sanitizer builds keep the plain variant: the loader runs the variant picker
// before the sanitizer's runtime is up, and the instrumented picker crashes there.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)                             \
    && ! defined(__SANITIZE_THREAD__)
#define BREVALO_LANE_CLONES __attribute__ ((target_clones ("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define BREVALO_LANE_CLONES
#endif

#if defined(__GNUC__)
#define BREVALO_ALWAYS_INLINE inline __attribute__ ((always_inline))
#else
#define BREVALO_ALWAYS_INLINE inline
#endif

namespace brevalo::detail
{
inline constexpr std::size_t kLanes = 8;

// GCC and Clang vector types; other compilers (or BREVALO_PORTABLE_LANES, to check that
// path) get a plain struct with the same operations, and std::exp for the air loss.
#if defined(__GNUC__) && ! defined(BREVALO_PORTABLE_LANES)
using Lanes = double __attribute__ ((vector_size (kLanes * sizeof (double))));
using LaneBits = std::int64_t __attribute__ ((vector_size (kLanes * sizeof (std::int64_t))));

BREVALO_ALWAYS_INLINE Lanes splat (double v) { return Lanes {} + v; }

/** |a| per lane, and the larger of a and b per lane (b where either is NaN). */
BREVALO_ALWAYS_INLINE Lanes magnitude (Lanes a) { return a < 0.0 ? -a : a; }
BREVALO_ALWAYS_INLINE Lanes larger (Lanes a, Lanes b) { return a > b ? a : b; }

/** e^x per lane for x <= 0: round-to-nearest reduction by ln 2 and a degree-12 Taylor
    polynomial (truncation error below 2e-16), within about three ulps of std::exp.
    Arguments below -708 give e^-708 (about 3e-308) rather than a subnormal or zero. An
    air loss that small would need a path of over 10 km; a response holds at most 20 s. */
BREVALO_ALWAYS_INLINE Lanes expLanes (Lanes x)
{
    x = larger (x, splat (-708.0));

    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kLn2Hi = 6.93147180369123816490e-01; // 32 significant bits: k * kLn2Hi is exact
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kRound = 6755399441055744.0; // 1.5 * 2^52: adding it rounds to an integer

    const Lanes shifted = x * kLog2e + kRound;
    const Lanes k = shifted - kRound;
    const Lanes r = (x - k * kLn2Hi) - k * kLn2Lo;

    // Taylor coefficients 1/n! up to n = 12, summed in Estrin's scheme: pairs, then pairs
    // of pairs, so that the exponentials of successive reflections overlap in the pipeline.
    const Lanes r2 = r * r;
    const Lanes r4 = r2 * r2;
    const Lanes r8 = r4 * r4;
    const Lanes q0 = r * 1.0 + 1.0;
    const Lanes q1 = r * (1.0 / 6.0) + 0.5;
    const Lanes q2 = r * (1.0 / 120.0) + 1.0 / 24.0;
    const Lanes q3 = r * (1.0 / 5040.0) + 1.0 / 720.0;
    const Lanes q4 = r * (1.0 / 362880.0) + 1.0 / 40320.0;
    const Lanes q5 = r * (1.0 / 39916800.0) + 1.0 / 3628800.0;
    const Lanes s0 = q1 * r2 + q0;
    const Lanes s1 = q3 * r2 + q2;
    const Lanes s2 = q5 * r2 + q4;
    const Lanes t0 = s1 * r4 + s0;
    const Lanes t1 = r4 * (1.0 / 479001600.0) + s2;
    const Lanes p = t1 * r8 + t0;

    // The low bits of `shifted` hold k in two's complement; k + 1023 in the exponent
    // field is 2^k.
    LaneBits bits;
    std::memcpy (&bits, &shifted, sizeof bits);
    bits = (bits + std::int64_t { 1023 }) << 52;
    Lanes scale;
    std::memcpy (&scale, &bits, sizeof scale);
    return p * scale;
}
#else
struct Lanes
{
    double v[kLanes] {};
    double& operator[] (std::size_t i) { return v[i]; }
    double operator[] (std::size_t i) const { return v[i]; }
};

inline Lanes splat (double s)
{
    Lanes r;
    for (auto& v : r.v)
        v = s;
    return r;
}
#define BREVALO_LANE_OP(op)                                                                                            \
    inline Lanes operator op (Lanes a, Lanes b)                                                                        \
    {                                                                                                                  \
        for (std::size_t i = 0; i < kLanes; ++i)                                                                       \
            a.v[i] = a.v[i] op b.v[i];                                                                                 \
        return a;                                                                                                      \
    }                                                                                                                  \
    inline Lanes operator op (Lanes a, double b) { return a op splat (b); }
BREVALO_LANE_OP (+)
BREVALO_LANE_OP (-)
BREVALO_LANE_OP (*)
#undef BREVALO_LANE_OP
inline Lanes operator- (Lanes a) { return splat (0.0) - a; }

inline Lanes magnitude (Lanes a)
{
    for (auto& v : a.v)
        v = std::abs (v);
    return a;
}

inline Lanes larger (Lanes a, Lanes b)
{
    for (std::size_t i = 0; i < kLanes; ++i)
        a.v[i] = a.v[i] > b.v[i] ? a.v[i] : b.v[i];
    return a;
}

inline Lanes expLanes (Lanes x)
{
    for (auto& v : x.v)
        v = std::exp (v < -708.0 ? -708.0 : v);
    return x;
}
#endif

/** The largest |v[n]|, eight samples at a time (a pass of its own, so the sample loop
    keeps its registers for the filters). */
BREVALO_ALWAYS_INLINE double largestMagnitude (const double* v, std::size_t length)
{
    Lanes peak {};
    std::size_t n = 0;
    for (; n + kLanes <= length; n += kLanes)
    {
        Lanes block;
        std::memcpy (&block, v + n, sizeof block);
        peak = larger (magnitude (block), peak);
    }
    double largest = 0.0;
    for (std::size_t b = 0; b < kLanes; ++b)
        largest = peak[b] > largest ? peak[b] : largest;
    for (; n < length; ++n)
        largest = std::abs (v[n]) > largest ? std::abs (v[n]) : largest;
    return largest;
}
} // namespace brevalo::detail
