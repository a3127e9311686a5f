#include "Fft.h"

#include <cmath>
#include <utility>

// As the engine's band lanes: also compiled for wider vector machines and picked when the
// library loads (GCC on x86-64 Linux; not under the thread sanitizer, whose runtime is not up
// when the loader runs the picker).
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)                             \
    && ! defined(__SANITIZE_THREAD__)
#define NUVAREL_FFT_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define NUVAREL_FFT_CLONES
#endif

namespace nuvarel
{
namespace
{
NUVAREL_FFT_CLONES void butterflies (double* d, std::size_t n, double sign, const double* twiddleRe,
                                     const double* twiddleIm)
{
    // The first two stages as one radix-4 pass: their twiddles are 1 and -i (or +i).
    std::size_t firstHalf = 1;
    if (n >= 4)
    {
        for (std::size_t start = 0; start < n; start += 4)
        {
            double* p = d + 2 * start;
            const double ar = p[0] + p[2], ai = p[1] + p[3];
            const double br = p[0] - p[2], bi = p[1] - p[3];
            const double cr = p[4] + p[6], ci = p[5] + p[7];
            const double dr = p[4] - p[6], di = p[5] - p[7];
            // (dr + i di) times -i (forward) or +i (inverse).
            const double er = sign * di, ei = -sign * dr;
            p[0] = ar + cr;
            p[1] = ai + ci;
            p[4] = ar - cr;
            p[5] = ai - ci;
            p[2] = br + er;
            p[3] = bi + ei;
            p[6] = br - er;
            p[7] = bi - ei;
        }
        firstHalf = 4;
    }
    for (std::size_t half = firstHalf; half < n; half <<= 1)
    {
        const double* wr = twiddleRe + (half - 1);
        const double* wi = twiddleIm + (half - 1);
        for (std::size_t start = 0; start < n; start += 2 * half)
        {
            double* a = d + 2 * start;
            double* b = d + 2 * (start + half);
            for (std::size_t k = 0; k < half; ++k)
            {
                const double cr = wr[k], ci = sign * wi[k];
                const double br = b[2 * k] * cr - b[2 * k + 1] * ci;
                const double bi = b[2 * k] * ci + b[2 * k + 1] * cr;
                const double ar = a[2 * k], ai = a[2 * k + 1];
                a[2 * k] = ar + br;
                a[2 * k + 1] = ai + bi;
                b[2 * k] = ar - br;
                b[2 * k + 1] = ai - bi;
            }
        }
    }
}
} // namespace

std::size_t Fft::powerOfTwoAtLeast (std::size_t value)
{
    std::size_t p = 2;
    while (p < value)
        p <<= 1;
    return p;
}

Fft::Fft (std::size_t size)
    : n (powerOfTwoAtLeast (size))
{
    twiddleRe.resize (n);
    twiddleIm.resize (n);
    for (std::size_t half = 1; half < n; half <<= 1)
        for (std::size_t k = 0; k < half; ++k)
        {
            const double angle = -3.14159265358979323846 * static_cast<double> (k) / static_cast<double> (half);
            twiddleRe[half - 1 + k] = std::cos (angle);
            twiddleIm[half - 1 + k] = std::sin (angle);
        }
    reversed.resize (n);
    std::size_t bits = 0;
    while ((std::size_t { 1 } << bits) < n)
        ++bits;
    for (std::size_t i = 0; i < n; ++i)
    {
        std::size_t r = 0;
        for (std::size_t b = 0; b < bits; ++b)
            r |= ((i >> b) & 1u) << (bits - 1 - b);
        reversed[i] = r;
    }
}

void Fft::forward (std::vector<std::complex<double>>& data) const { transform (data, false); }

void Fft::inverse (std::vector<std::complex<double>>& data) const
{
    transform (data, true);
    const double scale = 1.0 / static_cast<double> (n);
    for (auto& v : data)
        v *= scale;
}

void Fft::transform (std::vector<std::complex<double>>& data, bool inverse) const
{
    data.resize (n);
    for (std::size_t i = 0; i < n; ++i)
        if (i < reversed[i])
            std::swap (data[i], data[reversed[i]]);
    // Plain arithmetic on the parts: std::complex's product guards against infinities at a
    // cost this loop cannot afford.
    butterflies (reinterpret_cast<double*> (data.data()), n, inverse ? -1.0 : 1.0, twiddleRe.data(), twiddleIm.data());
}
} // namespace nuvarel
