#pragma once
// How pure a sine came out: the energy outside a band around its frequency against the
// energy inside, under a four-term Blackman-Harris window (side lobes at -92 dB), so
// modulation, steps and clicks show as energy outside the band.

#include <algorithm>
#include <cmath>
#include <vector>

namespace nuvarel::bench
{
inline constexpr double kPi = 3.14159265358979323846;

inline std::vector<double> blackmanHarrisWindowed (const std::vector<float>& signal)
{
    const auto n = signal.size();
    std::vector<double> windowed (n);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double x = 2.0 * kPi * static_cast<double> (i) / static_cast<double> (n - 1);
        const double w = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        windowed[i] = w * signal[i];
    }
    return windowed;
}

/** |DFT|^2 of `windowed` at `hz`. */
inline double powerAt (const std::vector<double>& windowed, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    const double step = 2.0 * kPi * hz / rate;
    for (std::size_t i = 0; i < windowed.size(); ++i)
    {
        re += windowed[i] * std::cos (step * static_cast<double> (i));
        im -= windowed[i] * std::sin (step * static_cast<double> (i));
    }
    return re * re + im * im;
}

/** Energy outside `carrier` +- `halfWidth` Hz over the energy inside, in dB. */
inline double spuriousDb (const std::vector<float>& signal, double carrier, double rate, double halfWidth = 20.0)
{
    const auto windowed = blackmanHarrisWindowed (signal);
    double total = 0.0;
    for (const double v : windowed)
        total += v * v;
    total *= static_cast<double> (windowed.size()); // Parseval: the sum of |X_k|^2 over every bin
    const double binHz = rate / static_cast<double> (windowed.size());
    double inside = 0.0;
    for (double hz = std::ceil ((carrier - halfWidth) / binHz) * binHz; hz <= carrier + halfWidth; hz += binHz)
        inside += 2.0 * powerAt (windowed, hz, rate); // with its mirror image
    return 10.0 * std::log10 (std::max (total - inside, 1e-30) / std::max (inside, 1e-30));
}
} // namespace nuvarel::bench
