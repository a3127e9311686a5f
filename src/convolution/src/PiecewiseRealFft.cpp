#include "PiecewiseRealFft.h"

#include "FftwPlans.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace nuvarel
{
namespace
{
using Complex = std::complex<float>;

// Plain products: std::complex's operator* checks for infinities through a library call on
// every product unless the whole program is built for limited-range arithmetic.
inline Complex times (Complex a, Complex b) noexcept
{
    return { a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real() };
}
inline Complex timesConj (Complex a, Complex b) noexcept // a * conj (b)
{
    return { a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag() };
}
inline Complex timesI (Complex a) noexcept { return { -a.imag(), a.real() }; }
inline Complex timesMinusI (Complex a) noexcept { return { a.imag(), -a.real() }; }
} // namespace

PiecewiseRealFft::Work::Work (int size)
    : quarters (static_cast<std::size_t> (size > 0 ? size : 0), 0.0f),
      gathered (static_cast<std::size_t> (size > 0 ? size / 4 : 0), 0.0f)
{
}

PiecewiseRealFft::PiecewiseRealFft (int size, int passPiecesToUse)
    : passPieces (passPiecesToUse),
      length (size),
      half (size / 2),
      quarter (size / 8)
{
    if (size < 16 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("PiecewiseRealFft size must be a power of two, at least 16");
    if (passPieces < 1 || passPieces > maxPassPieces)
        throw std::invalid_argument ("PiecewiseRealFft passes come in 1 to maxPassPieces pieces");
    // FFTW runs the quarters gathered, contiguous and aligned: its vector code takes about
    // half the time there that it takes on every fourth sample in place.
    const auto plans = fftwPlans (FftwPlanKind::complex, quarter);
    forwardPlan = plans.forward;
    inversePlan = plans.inverse;

    const double pi = std::acos (-1.0);
    radix4Twiddles.resize (static_cast<std::size_t> (3 * quarter));
    for (int r = 1; r <= 3; ++r)
        for (int q = 0; q < quarter; ++q)
        {
            const double angle = -2.0 * pi * r * q / half;
            radix4Twiddles[static_cast<std::size_t> ((r - 1) * quarter + q)] =
                Complex (static_cast<float> (std::cos (angle)), static_cast<float> (std::sin (angle)));
        }
    realTwiddles.resize (static_cast<std::size_t> (half / 2 + 1));
    for (int k = 0; k <= half / 2; ++k)
    {
        const double angle = -2.0 * pi * k / length;
        realTwiddles[static_cast<std::size_t> (k)] =
            Complex (static_cast<float> (std::cos (angle)), static_cast<float> (std::sin (angle)));
    }
}

void PiecewiseRealFft::forward (int piece, const float* time, float* re, float* im, Work& work) const noexcept
{
    auto* z = reinterpret_cast<Complex*> (work.quarters.data());
    if (piece < 4)
    {
        // Quarter r: the complex samples r, r + 4, r + 8, ... (real: the even samples,
        // imaginary: the odd ones), gathered, into z[r N/4 ...].
        auto* gathered = reinterpret_cast<Complex*> (work.gathered.data());
        const auto* samples = reinterpret_cast<const Complex*> (time) + piece;
        for (int m = 0; m < quarter; ++m)
            gathered[m] = samples[4 * m];
        fftwf_execute_dft (static_cast<fftwf_plan> (forwardPlan), reinterpret_cast<fftwf_complex*> (gathered),
                           reinterpret_cast<fftwf_complex*> (z + piece * quarter));
        return;
    }
    if (piece < 4 + passPieces)
    {
        radix4Forward (z, partStart (piece - 4, quarter), partStart (piece - 3, quarter));
        return;
    }
    realSpectrumForward (z, re, im, partStart (piece - 4 - passPieces, half / 2 + 1),
                         partStart (piece - 3 - passPieces, half / 2 + 1));
}

int PiecewiseRealFft::partStart (int part, int count) const noexcept
{
    return static_cast<int> (static_cast<std::int64_t> (part) * count / passPieces);
}

std::array<PiecewiseRealFft::BinRange, 2> PiecewiseRealFft::binsReadBy (int piece) const noexcept
{
    if (piece >= passPieces)
        return {};
    // Bins k and N - k for k in the piece's part of [0, N/2].
    const int first = partStart (piece, half / 2 + 1), last = partStart (piece + 1, half / 2 + 1);
    return { BinRange { first, last }, BinRange { std::max (last, half - last + 1), half - first + 1 } };
}

void PiecewiseRealFft::radix4Forward (Complex* z, int firstQ, int lastQ) const noexcept
{
    // Radix 4, in place: Z[q + s N/4] = sum over r of (-i)^(r s) w^(r q) Z_r[q].
    for (int q = firstQ; q < lastQ; ++q)
    {
        const auto a0 = z[q];
        const auto a1 = times (z[q + quarter], radix4Twiddles[static_cast<std::size_t> (q)]);
        const auto a2 = times (z[q + 2 * quarter], radix4Twiddles[static_cast<std::size_t> (quarter + q)]);
        const auto a3 = times (z[q + 3 * quarter], radix4Twiddles[static_cast<std::size_t> (2 * quarter + q)]);
        const auto even0 = a0 + a2, even1 = a0 - a2;
        const auto odd0 = a1 + a3, odd1 = timesMinusI (a1 - a3);
        z[q] = even0 + odd0;
        z[q + quarter] = even1 + odd1;
        z[q + 2 * quarter] = even0 - odd0;
        z[q + 3 * quarter] = even1 - odd1;
    }
}

void PiecewiseRealFft::realSpectrumForward (const Complex* z, float* re, float* im, int firstK,
                                            int lastK) const noexcept
{
    // The real spectrum from the complex one: X[k] = (Z[k] + Z*[N-k]) / 2
    // - i e^(-2 pi i k / L) (Z[k] - Z*[N-k]) / 2, and X[N - k] from the same pair.
    if (firstK == 0)
    {
        re[0] = z[0].real() + z[0].imag();
        im[0] = 0.0f;
        re[half] = z[0].real() - z[0].imag();
        im[half] = 0.0f;
        firstK = 1;
    }
    for (int k = firstK; k < lastK; ++k)
    {
        const auto zk = z[k], zn = std::conj (z[half - k]);
        const auto sum = 0.5f * (zk + zn);
        const auto difference = timesMinusI (0.5f * (zk - zn));
        const auto turned = times (realTwiddles[static_cast<std::size_t> (k)], difference);
        const auto low = sum + turned;
        const auto high = std::conj (sum - turned); // X[N - k]
        re[k] = low.real();
        im[k] = low.imag();
        re[half - k] = high.real();
        im[half - k] = high.imag();
    }
}

void PiecewiseRealFft::inverse (int piece, const float* re, const float* im, float* time, Work& work) const noexcept
{
    auto* z = reinterpret_cast<Complex*> (work.quarters.data());
    if (piece < passPieces)
    {
        complexSpectrumInverse (re, im, z, partStart (piece, half / 2 + 1), partStart (piece + 1, half / 2 + 1));
        return;
    }
    if (piece < 2 * passPieces)
    {
        radix4Inverse (z, partStart (piece - passPieces, quarter), partStart (piece + 1 - passPieces, quarter));
        return;
    }
    // Quarter r back to the complex samples r, r + 4, ...: even and odd samples.
    const int r = piece - 2 * passPieces;
    auto* gathered = reinterpret_cast<Complex*> (work.gathered.data());
    fftwf_execute_dft (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (z + r * quarter),
                       reinterpret_cast<fftwf_complex*> (gathered));
    auto* samples = reinterpret_cast<Complex*> (time) + r;
    for (int m = 0; m < quarter; ++m)
        samples[4 * m] = gathered[m];
}

void PiecewiseRealFft::complexSpectrumInverse (const float* re, const float* im, Complex* z, int firstK,
                                               int lastK) const noexcept
{
    // The complex spectrum whose inverse gives the even samples as real parts and the odd
    // ones as imaginary: Z[k] = E[k] + i O[k] with E[k] = X[k] + X*[N-k] and
    // O[k] = e^(2 pi i k / L) (X[k] - X*[N-k]). As for any real inverse, the imaginary parts
    // at 0 and N are not read.
    for (int k = firstK; k < lastK; ++k)
    {
        const Complex xk (re[k], k == 0 ? 0.0f : im[k]);
        const Complex xn (re[half - k], k == 0 ? 0.0f : im[half - k]);
        const auto even = xk + std::conj (xn);
        const auto odd = timesConj (xk - std::conj (xn), realTwiddles[static_cast<std::size_t> (k)]);
        z[k] = even + timesI (odd);
        if (k > 0 && k < half - k)
        {
            // Z[N - k] from the same pair: E and O at N - k are their conjugates'
            // counterparts, with the twiddle e^(2 pi i (N - k) / L) = -conj (w_k).
            const auto evenHigh = xn + std::conj (xk);
            const auto oddHigh = -times (realTwiddles[static_cast<std::size_t> (k)], xn - std::conj (xk));
            z[half - k] = evenHigh + timesI (oddHigh);
        }
    }
}

void PiecewiseRealFft::radix4Inverse (Complex* z, int firstQ, int lastQ) const noexcept
{
    // Radix 4 by frequency, in place: Y_r[q] = conj (w^(r q)) sum over s of i^(s r) Z[q + s N/4].
    for (int q = firstQ; q < lastQ; ++q)
    {
        const auto z0 = z[q], z1 = z[q + quarter], z2 = z[q + 2 * quarter], z3 = z[q + 3 * quarter];
        const auto even0 = z0 + z2, even1 = z0 - z2;
        const auto odd0 = z1 + z3, odd1 = timesI (z1 - z3);
        z[q] = even0 + odd0;
        z[q + quarter] = timesConj (even1 + odd1, radix4Twiddles[static_cast<std::size_t> (q)]);
        z[q + 2 * quarter] = timesConj (even0 - odd0, radix4Twiddles[static_cast<std::size_t> (quarter + q)]);
        z[q + 3 * quarter] = timesConj (even1 - odd1, radix4Twiddles[static_cast<std::size_t> (2 * quarter + q)]);
    }
}
} // namespace nuvarel
