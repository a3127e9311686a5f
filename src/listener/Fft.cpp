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
    const double step = -2.0 * 3.14159265358979323846 / static_cast<double> (n);
    twiddles.resize (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        twiddles[k] = std::polar (1.0, step * static_cast<double> (k));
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
    for (std::size_t half = 1; half < n; half <<= 1)
    {
        const std::size_t stride = n / (2 * half);
        for (std::size_t start = 0; start < n; start += 2 * half)
            for (std::size_t k = 0; k < half; ++k)
            {
                auto w = twiddles[k * stride];
                if (inverse)
                    w = std::conj (w);
                const auto a = data[start + k];
                const auto b = data[start + k + half] * w;
                data[start + k] = a + b;
                data[start + k + half] = a - b;
            }
    }
}
} // namespace nuvarel
