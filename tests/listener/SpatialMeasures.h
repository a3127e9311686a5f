#pragma once
// Measurements on spatial responses, shared by the listener's tests and its probe: the
// earliest reflection's cues, an ambisonic signal's direction and gains, third-octave
// spectra, and a diffuse field heard through an HRTF set to compare the late part with.

#include "Fft.h"
#include "HrtfSet.h"

#include "brevalo/Engine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace nuvarel::measures
{
inline constexpr double kPi = 3.14159265358979323846;

/** The engine built for an expert shoebox (materials of the default room) at 48 kHz. */
inline brevalo::Engine engineFor (double length, double width, double height, const std::array<double, 3>& source,
                                  const std::array<double, 3>& mic, bool lateTail, int order = 8)
{
    brevalo::Engine engine;
    engine.room.length = length;
    engine.room.width = width;
    engine.room.height = height;
    engine.room.sourceX = source[0];
    engine.room.sourceY = source[1];
    engine.room.sourceZ = source[2];
    engine.room.micX = mic[0];
    engine.room.micY = mic[1];
    engine.room.micZ = mic[2];
    engine.lateTail = lateTail;
    engine.generateIR (order);
    return engine;
}

inline std::vector<float> segment (const std::vector<double>& x, std::size_t begin, std::size_t end)
{
    std::vector<float> out;
    for (std::size_t n = begin; n < std::min (end, x.size()); ++n)
        out.push_back (static_cast<float> (x[n]));
    return out;
}

/** Direction (degrees) and per-channel gain over W of an ambisonic segment that holds one
    arrival: the first-order intensity vector, and each channel's projection on W. */
struct AmbisonicReading
{
    double azimuth = 0.0, elevation = 0.0;
    std::vector<double> gains;
};

inline AmbisonicReading readAmbisonic (const std::vector<std::vector<double>>& channels, std::size_t begin,
                                       std::size_t end)
{
    AmbisonicReading reading;
    std::vector<double> dot (channels.size(), 0.0);
    for (std::size_t c = 0; c < channels.size(); ++c)
        for (std::size_t n = begin; n < std::min (end, channels[c].size()); ++n)
            dot[c] += channels[0][n] * channels[c][n];
    for (double d : dot)
        reading.gains.push_back (d / dot[0]);
    // ACN 1 = Y (left), 2 = Z (up), 3 = X (ahead).
    reading.azimuth = std::atan2 (dot[1], dot[3]) * 180.0 / kPi;
    reading.elevation = std::atan2 (dot[2], std::hypot (dot[1], dot[3])) * 180.0 / kPi;
    return reading;
}

/** Band powers in dB of x[from..] in the third octaves centred on 1 kHz * 2^(k/3),
    k = -10..10 (99 Hz to 10.1 kHz). */
inline std::vector<double> thirdOctaveLevels (const std::vector<double>& x, std::size_t from, double sampleRate)
{
    const std::size_t length = x.size() > from ? x.size() - from : 0;
    const Fft fft (std::max<std::size_t> (length, 2));
    std::vector<std::complex<double>> spectrum (fft.size());
    for (std::size_t n = 0; n < length; ++n)
        spectrum[n] = x[from + n];
    fft.forward (spectrum);
    std::vector<double> levels;
    for (int k = -10; k <= 10; ++k)
    {
        const double centre = 1000.0 * std::pow (2.0, k / 3.0);
        const double lo = centre * std::pow (2.0, -1.0 / 6.0), hi = centre * std::pow (2.0, 1.0 / 6.0);
        double power = 1e-300;
        for (auto bin = static_cast<std::size_t> (std::ceil (lo / sampleRate * fft.size()));
             bin <= static_cast<std::size_t> (hi / sampleRate * fft.size()); ++bin)
            power += std::norm (spectrum[bin]);
        levels.push_back (10.0 * std::log10 (power));
    }
    return levels;
}

/** `seconds` of a diffuse field at the ears: independent white noises from `directions`
    directions equally spread over the sphere, each through the set's responses. */
inline std::vector<std::vector<float>> diffuseFieldAtTheEars (HrtfSet& set, double seconds, int directions)
{
    const auto length = static_cast<std::size_t> (seconds * set.sampleRate());
    const Fft fft (length + static_cast<std::size_t> (set.length()));
    const std::size_t n = fft.size();
    std::vector<std::complex<double>> left (n), right (n), noise (n), ears (n);
    std::mt19937 random (7);
    std::normal_distribution<double> gauss;
    for (int i = 0; i < directions; ++i)
    {
        const double z = 1.0 - (2.0 * i + 1.0) / directions;
        const double phi = i * kPi * (3.0 - std::sqrt (5.0));
        const double r = std::sqrt (std::max (0.0, 1.0 - z * z));
        const auto h = set.responsesTowards (r * std::cos (phi), r * std::sin (phi), z);
        std::fill (noise.begin(), noise.end(), std::complex<double> {});
        std::fill (ears.begin(), ears.end(), std::complex<double> {});
        for (std::size_t t = 0; t < length; ++t)
            noise[t] = gauss (random);
        for (std::size_t t = 0; t < h.left.size(); ++t)
            ears[t] = { h.left[t], h.right[t] };
        fft.forward (noise);
        fft.forward (ears);
        for (std::size_t k = 0; k < n; ++k)
        {
            const auto a = ears[k], b = std::conj (ears[(n - k) % n]);
            left[k] += noise[k] * 0.5 * (a + b);
            right[k] += noise[k] * std::complex<double> (0.0, -0.5) * (a - b);
        }
    }
    fft.inverse (left);
    fft.inverse (right);
    std::vector<std::vector<float>> out (2, std::vector<float> (length));
    for (std::size_t t = 0; t < length; ++t)
    {
        out[0][t] = static_cast<float> (left[t].real());
        out[1][t] = static_cast<float> (right[t].real());
    }
    return out;
}

inline std::vector<float> toFloat (const std::vector<double>& x) { return { x.begin(), x.end() }; }
} // namespace nuvarel::measures
