#include "Fft.h"

#include <cmath>
#include <utility>

namespace nuvarel
{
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
    auto* d = reinterpret_cast<double*> (data.data());
    const double sign = inverse ? -1.0 : 1.0;
    for (std::size_t half = 1; half < n; half <<= 1)
    {
        const double* wr = twiddleRe.data() + (half - 1);
        const double* wi = twiddleIm.data() + (half - 1);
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
} // namespace nuvarel
