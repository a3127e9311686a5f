#include "brevalo/BandFilters.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace brevalo
{
namespace
{
using Complex = std::complex<double>;

constexpr double kPi = 3.14159265358979323846;

// Principal square root spelled out (magnitude sqrt|D|, half the argument), so the
// pole positions do not depend on the library's csqrt.
Complex principalSqrt (Complex d)
{
    const double magnitude = std::sqrt (std::abs (d));
    const double angle = std::atan2 (d.imag(), d.real()) / 2.0;
    return { magnitude * std::cos (angle), magnitude * std::sin (angle) };
}

// Bilinear transform z = (K + s) / (K - s) of one analog pole, as a resonator section
// with zeros at z = 1 and z = -1 (images of the analog zeros at s = 0 and s = infinity).
Biquad sectionFromAnalogPole (Complex s, double k)
{
    const double dRe = k - s.real();
    const double dIm = -s.imag();
    const double denominator = dRe * dRe + dIm * dIm;
    const double sMagSq = s.real() * s.real() + s.imag() * s.imag();
    const double zRe = (k * k - sMagSq) / denominator;
    const double zIm = 2.0 * k * s.imag() / denominator;

    Biquad section;
    section.b0 = 1.0;
    section.b1 = 0.0;
    section.b2 = -1.0;
    section.a1 = -2.0 * zRe;
    section.a2 = zRe * zRe + zIm * zIm;
    return section;
}

struct SectionState
{
    double b0, b1, b2, a1, a2, z1, z2;

    double process (double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

SectionState freshState (const Biquad& s) { return { s.b0, s.b1, s.b2, s.a1, s.a2, 0.0, 0.0 }; }

/** A band-pass's edges pre-warped for the bilinear transform at k = 2 fs: its width and
    the square of its geometric centre, in analog rad/s. */
struct WarpedBand
{
    double k, bandwidth, omega0Sq;

    WarpedBand (double f1, double f2, double fs)
        : k (2.0 * fs)
    {
        const double omega1 = k * std::tan (kPi * f1 / fs);
        const double omega2 = k * std::tan (kPi * f2 / fs);
        bandwidth = omega2 - omega1;
        omega0Sq = omega1 * omega2;
    }
};
} // namespace

std::complex<double> sectionResponse (const Biquad& s, double omega)
{
    const Complex e1 = std::polar (1.0, -omega);
    const Complex e2 = std::polar (1.0, -2.0 * omega);
    return (s.b0 + s.b1 * e1 + s.b2 * e2) / (1.0 + s.a1 * e1 + s.a2 * e2);
}

BandEdges bandEdges (int band, double sampleRate)
{
    const double b = band;
    BandEdges edges;
    edges.lo = std::max (b * 0.7071067811865475, 20.0);
    edges.hi = std::min (b * 1.4142135623730951, 0.49 * sampleRate);
    edges.centre = std::min (b, 0.49 * sampleRate);
    return edges;
}

std::array<Biquad, 2> butter4Bandpass (double f1, double f2, double fs)
{
    const WarpedBand band (f1, f2, fs);
    const double k = band.k, bandwidth = band.bandwidth, omega0Sq = band.omega0Sq;
    const double omega0 = std::sqrt (omega0Sq);

    // Upper pole of the second-order Butterworth low-pass prototype; the low-pass to
    // band-pass mapping turns it into the roots of s^2 - p B s + omega0^2.
    const Complex p { -0.7071067811865476, 0.7071067811865476 };
    const Complex pb = p * bandwidth;
    const Complex root = principalSqrt (pb * pb - 4.0 * omega0Sq);
    const Complex sPlus = (pb + root) / 2.0;
    const Complex sMinus = (pb - root) / 2.0;

    std::array<Biquad, 2> sections { sectionFromAnalogPole (sPlus, k), sectionFromAnalogPole (sMinus, k) };

    // Scale the first section so the cascade has unit gain at the warped geometric centre.
    const double centre = 2.0 * std::atan (omega0 / k);
    const double gain = std::abs (sectionResponse (sections[0], centre) * sectionResponse (sections[1], centre));
    if (gain > 1e-12)
    {
        sections[0].b0 = 1.0 / gain;
        sections[0].b1 = 0.0;
        sections[0].b2 = -1.0 / gain;
    }
    return sections;
}

std::array<Biquad, 3> butter6Bandpass (double f1, double f2, double fs)
{
    const WarpedBand band (f1, f2, fs);
    const double k = band.k, bandwidth = band.bandwidth, omega0Sq = band.omega0Sq;

    // The third-order Butterworth low-pass prototype's poles above the axis (the pair at
    // 120 degrees and the real one); each becomes the roots of s^2 - p B s + omega0^2, of
    // which the ones above the axis are the sections' poles.
    std::array<Biquad, 3> sections {};
    std::size_t count = 0;
    for (const Complex p :
         { Complex { -0.5, 0.8660254037844386 }, Complex { -0.5, -0.8660254037844386 }, Complex { -1.0, 0.0 } })
    {
        const Complex pb = p * bandwidth;
        const Complex root = principalSqrt (pb * pb - 4.0 * omega0Sq);
        for (const Complex s : { (pb + root) / 2.0, (pb - root) / 2.0 })
            if (s.imag() > 0.0 && count < sections.size())
                sections[count++] = sectionFromAnalogPole (s, k);
    }

    const double centre = 2.0 * std::atan (std::sqrt (omega0Sq) / k);
    double gain = 1.0;
    for (const auto& s : sections)
        gain *= std::abs (sectionResponse (s, centre));
    if (gain > 1e-12)
    {
        sections[0].b0 = 1.0 / gain;
        sections[0].b2 = -1.0 / gain;
    }
    return sections;
}

Biquad bandpassBiquad (double f0, double fs)
{
    const double omega = 2.0 * kPi * f0 / fs;
    const double alpha = std::sin (omega) * 0.3535533911865475; // 1 / (2 Q), Q = 1.41421356
    const double a0 = 1.0 + alpha;

    Biquad section;
    section.b0 = alpha / a0;
    section.b1 = 0.0;
    section.b2 = -alpha / a0;
    section.a1 = -2.0 * std::cos (omega) / a0;
    section.a2 = (1.0 - alpha) / a0;
    return section;
}

void runCascadeAdd (const Biquad* sections, std::size_t numSections, const double* x, double* acc, std::size_t n)
{
    if (numSections == 1)
    {
        auto s = freshState (sections[0]);
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += s.process (x[i]);
        return;
    }
    if (numSections == 2)
    {
        auto s1 = freshState (sections[0]);
        auto s2 = freshState (sections[1]);
        for (std::size_t i = 0; i < n; ++i)
            acc[i] += s2.process (s1.process (x[i]));
        return;
    }

    std::vector<SectionState> states;
    states.reserve (numSections);
    for (std::size_t j = 0; j < numSections; ++j)
        states.push_back (freshState (sections[j]));
    for (std::size_t i = 0; i < n; ++i)
    {
        double y = x[i];
        for (auto& s : states)
            y = s.process (y);
        acc[i] += y;
    }
}
} // namespace brevalo
