/*
 * Checks the brevalo band-filter helpers against closed forms. bandEdges is tested on given bands
 * and rates. butter4Bandpass is compared with the bilinear transform of an analog fourth-order
 * Butterworth band-pass. bandpassBiquad is compared with a frequency-warped analog resonator.
 * runCascadeAdd is checked against a direct-form difference equation. Responses are evaluated at z
 * = e^{jω} by sectionAt and cascadeAt.
 */
#include "brevalo/BandFilters.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

Complex sectionAt (const brevalo::Biquad& s, double omega)
{
    // z1 and z2 are z^-1 and z^-2 on the unit circle; the denominator's leading 1 means a1 and a2
    // enter with a plus sign.
    const Complex z1 = std::polar (1.0, -omega), z2 = std::polar (1.0, -2.0 * omega);
    return (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
}

Complex cascadeAt (const std::array<brevalo::Biquad, 2>& c, double omega)
{
    // Sections in series multiply their responses.
    return sectionAt (c[0], omega) * sectionAt (c[1], omega);
}

// ---------------------------------------------------------------------------------------
struct EdgeCase
{
    int band;
    double fs, lo, hi, centre;
    bool filterable;
};

class BandEdgesCase : public ::testing::TestWithParam<EdgeCase>
{
};

TEST_P (BandEdgesCase, Matches)
{
    const auto& c = GetParam();
    const auto e = brevalo::bandEdges (c.band, c.fs);
    EXPECT_NEAR (e.lo, c.lo, 1e-3);
    EXPECT_NEAR (e.hi, c.hi, 1e-3);
    EXPECT_DOUBLE_EQ (e.centre, c.centre);
    EXPECT_EQ (e.filterable(), c.filterable);
}

// The 8000 band at 44.1 kHz has edges 8000 / √2 = 5656.854 and 8000 · √2 = 11313.708. The 63 band
// has 44.548 and 89.095. At 8 kHz the expected upper edge, 3920, lies below the 8000 band's lower
// edge, so that band must report not filterable.
INSTANTIATE_TEST_SUITE_P (
    BandFilters, BandEdgesCase,
    ::testing::Values (EdgeCase { 8000, 44100.0, 5656.854, 11313.708, 8000.0, true },
                       EdgeCase { 8000, 8000.0, 5656.854, 3920.0, 3920.0, false }, // top band drops out
                       EdgeCase { 4000, 8000.0, 2828.427, 3920.0, 3920.0, true },  // centre held below Nyquist
                       EdgeCase { 63, 48000.0, 44.548, 89.095, 63.0, true }));

// ---------------------------------------------------------------------------------------
/** Analog fourth-order Butterworth band-pass: the second-order low-pass prototype with
    p = (s^2 + w0^2) / (B s). */
Complex analogButterworthBandpass (Complex s, double bandwidth, double centreSq)
{
    // Substituting p into 1 / (p² + √2 p + 1), the second-order Butterworth low-pass, gives the
    // fourth-order band-pass centred on √centreSq with width `bandwidth`.
    const Complex p = (s * s + centreSq) / (bandwidth * s);
    return 1.0 / (p * p + std::sqrt (2.0) * p + 1.0);
}

struct ButterCase
{
    double f1, f2, fs;
};

class Butterworth : public ::testing::TestWithParam<ButterCase>
{
};

TEST_P (Butterworth, IsTheBilinearTransformOfTheAnalogBandpass)
{
    const auto& c = GetParam();
    const auto sections = brevalo::butter4Bandpass (c.f1, c.f2, c.fs);

    const double k = 2.0 * c.fs;
    // k = 2 fs is the bilinear constant; the edges are prewarped by k tan(π f / fs).
    const double w1 = k * std::tan (kPi * c.f1 / c.fs), w2 = k * std::tan (kPi * c.f2 / c.fs);
    // At this ω the analog frequency is √(w1 w2), where p is zero, so the gain must be exactly 1.
    const double centre = 2.0 * std::atan (std::sqrt (w1 * w2) / k);

    EXPECT_NEAR (std::abs (cascadeAt (sections, centre)), 1.0, 1e-12);
    // At ω = 0 (z = 1) and ω = π (z = -1), numerators with b1 = 0 and b0 = -b2 vanish, so both
    // ends are zeros.
    EXPECT_NEAR (std::abs (cascadeAt (sections, 0.0)), 0.0, 1e-15);
    EXPECT_NEAR (std::abs (cascadeAt (sections, kPi)), 0.0, 1e-12);

    // A geometric sweep: about 26 frequencies from 0.001 to just under π.
    for (double omega = 0.001; omega < kPi; omega *= 1.37)
    {
        // s = j k tan(ω / 2) is the analog frequency the bilinear transform maps onto ω.
        const Complex expected =
            analogButterworthBandpass (Complex (0.0, k * std::tan (omega / 2.0)), w2 - w1, w1 * w2);
        const Complex actual = cascadeAt (sections, omega);
        EXPECT_NEAR (std::abs (actual - expected), 0.0, 1e-9) << "omega " << omega;
    }

    // The centre-gain correction sits in the first section only.
    EXPECT_EQ (sections[1].b0, 1.0);
    EXPECT_EQ (sections[1].b1, 0.0);
    EXPECT_EQ (sections[1].b2, -1.0);
    EXPECT_EQ (sections[0].b1, 0.0);
    EXPECT_EQ (sections[0].b0, -sections[0].b2);
    EXPECT_NE (sections[0].b0, 1.0);
    // Both sections must come back with zero filter state.
    for (const auto& s : sections)
        EXPECT_TRUE (s.z1 == 0.0 && s.z2 == 0.0);
}

INSTANTIATE_TEST_SUITE_P (BandFilters, Butterworth,
                          ::testing::Values (ButterCase { 707.1, 1414.2, 48000.0 },
                                             ButterCase { 44.547, 89.095, 48000.0 },
                                             ButterCase { 5656.854, 11313.708, 44100.0 },
                                             ButterCase { 5656.854, 7840.0, 16000.0 }));

// ---------------------------------------------------------------------------------------
struct PeakCase
{
    double f0, fs;
};

class ConstantPeakBandpass : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P (ConstantPeakBandpass, IsTheWarpedAnalogResonatorWithQRootTwo)
{
    const auto& c = GetParam();
    const auto s = brevalo::bandpassBiquad (c.f0, c.fs);
    const double w0 = 2.0 * kPi * c.f0 / c.fs;

    EXPECT_NEAR (std::abs (sectionAt (s, w0)), 1.0, 1e-12);
    EXPECT_EQ (s.b0, -s.b2);
    EXPECT_EQ (s.b1, 0.0);

    // H(s) = (s/Q) / (s^2 + s/Q + 1), frequency-warped so that w0 maps onto 1.
    const double q = 1.41421356;
    for (double omega = 0.001; omega < kPi; omega *= 1.37)
    {
        // Dividing by tan(w0 / 2) maps ω = w0 onto s = j. There H = (j/q) / (-1 + j/q + 1) = 1,
        // matching the gain check above.
        const Complex sa (0.0, std::tan (omega / 2.0) / std::tan (w0 / 2.0));
        const Complex expected = (sa / q) / (sa * sa + sa / q + 1.0);
        EXPECT_NEAR (std::abs (sectionAt (s, omega) - expected), 0.0, 1e-9) << "omega " << omega;
    }
}

INSTANTIATE_TEST_SUITE_P (BandFilters, ConstantPeakBandpass,
                          ::testing::Values (PeakCase { 63.0, 48000.0 }, PeakCase { 1000.0, 44100.0 },
                                             PeakCase { 3920.0, 8000.0 }));

// ---------------------------------------------------------------------------------------
/** The same cascade in direct form I, from the difference equation. */
std::vector<double> directFormImpulseResponse (const std::array<brevalo::Biquad, 2>& sections, std::size_t n)
{
    // The cascade runs section by section over the whole buffer in place, each section starting
    // from zero state.
    std::vector<double> signal (n, 0.0);
    signal[0] = 1.0;
    for (const auto& s : sections)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : signal)
        {
            // Uses the same sign convention as sectionAt: feedback terms are subtracted.
            const double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return signal;
}

TEST (Cascade, AddsTheImpulseResponseOntoTheAccumulator)
{
    auto sections = brevalo::butter4Bandpass (707.1, 1414.2, 48000.0);
    const auto expected = directFormImpulseResponse (sections, 2000);

    std::vector<double> impulse (2000, 0.0);
    impulse[0] = 1.0;
    // The accumulator starts at 0.25, so the test can tell adding from overwriting.
    std::vector<double> acc (2000, 0.25);
    brevalo::runCascadeAdd (sections.data(), sections.size(), impulse.data(), acc.data(), acc.size());
    for (std::size_t n = 0; n < acc.size(); ++n)
        ASSERT_NEAR (acc[n], 0.25 + expected[n], 1e-12) << n;

    // The caller's sections keep their zero state, so a second run adds the same again.
    brevalo::runCascadeAdd (sections.data(), sections.size(), impulse.data(), acc.data(), acc.size());
    for (std::size_t n = 0; n < acc.size(); ++n)
        ASSERT_NEAR (acc[n], 0.25 + 2.0 * expected[n], 1e-12) << n;
}

TEST (Cascade, SilenceAddsNothing)
{
    const auto section = brevalo::bandpassBiquad (500.0, 48000.0);
    const std::vector<double> silence (512, 0.0);
    // Exact equality: a zero input must leave every accumulator value at exactly -3.0.
    std::vector<double> acc (512, -3.0);
    brevalo::runCascadeAdd (&section, 1, silence.data(), acc.data(), acc.size());
    for (double v : acc)
        ASSERT_EQ (v, -3.0);
}
} // namespace
