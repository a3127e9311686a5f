#include "MeasuredReverberation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

using namespace nuvarel;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;

/** The cascade's gain in dB at `hz`, from its coefficients. */
double gainDb (const std::array<brevalo::Biquad, 3>& sections, double hz)
{
    const auto z1 = std::polar (1.0, -2.0 * kPi * hz / kRate);
    std::complex<double> h = 1.0;
    for (const auto& s : sections)
        h *= (s.b0 + s.b1 * z1 + s.b2 * z1 * z1) / (1.0 + s.a1 * z1 + s.a2 * z1 * z1);
    return 20.0 * std::log10 (std::abs (h));
}

/** A sine at `hz` whose level falls 60 dB in `t60` seconds. */
void addDecayingSine (std::vector<float>& out, double hz, double t60, double rate = kRate)
{
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto t = static_cast<double> (i) / rate;
        out[i] += static_cast<float> (std::sin (2.0 * kPi * hz * t) * std::pow (10.0, -3.0 * t / t60));
    }
}
} // namespace

TEST (MeasuredReverberation, OctaveBandPassIsButterworthOfOrderSix)
{
    for (const auto centre : brevalo::kOctaveBands)
    {
        SCOPED_TRACE (centre);
        const auto bands = MeasuredReverberation::octaveBandPass (centre, kRate);
        EXPECT_NEAR (gainDb (bands, centre), 0.0, 0.01);
        EXPECT_NEAR (gainDb (bands, centre / std::sqrt (2.0)), -3.01, 0.05);
        EXPECT_NEAR (gainDb (bands, centre * std::sqrt (2.0)), -3.01, 0.05);
        // Third order on each side: the neighbouring octaves' centres about 20 dB down, two
        // octaves away more than 40 dB (the bilinear transform's warping softens the lower
        // skirt of the 8 kHz band a little).
        const auto below = centre == 8000 ? -18.0 : -19.0;
        EXPECT_LT (gainDb (bands, centre / 2.0), below);
        EXPECT_LT (gainDb (bands, centre / 4.0), centre == 8000 ? -35.0 : -40.0);
        if (centre * 2.0 < 0.45 * kRate)
        {
            EXPECT_LT (gainDb (bands, centre * 2.0), -19.0);
        }
        if (centre * 4.0 < 0.45 * kRate)
        {
            EXPECT_LT (gainDb (bands, centre * 4.0), -40.0);
        }
    }
}

TEST (MeasuredReverberation, EachBandReadsItsOwnDecay)
{
    // A long low tone and a short high one in one response: each octave reads its own T30,
    // whatever the other does, including one near the filters' own ringing time.
    struct Tone
    {
        std::size_t band;
        double t60;
    };
    const Tone tones[] = { { 1, 2.0 }, { 4, 0.25 }, { 6, 0.6 } };
    std::vector<float> response (static_cast<std::size_t> (3.0 * kRate));
    for (const auto& tone : tones)
        addDecayingSine (response, brevalo::kOctaveBands[tone.band], tone.t60);

    const auto t30 = MeasuredReverberation::t30 (response, kRate);
    for (const auto& tone : tones)
        EXPECT_NEAR (t30[tone.band], tone.t60, 0.03 * tone.t60) << brevalo::kOctaveBands[tone.band] << " Hz";
}

TEST (MeasuredReverberation, ExponentialNoiseReadsItsDecayInEveryBand)
{
    std::mt19937 random (7);
    std::normal_distribution<double> noise;
    std::vector<float> response (static_cast<std::size_t> (3.0 * kRate));
    for (std::size_t i = 0; i < response.size(); ++i)
        response[i] =
            static_cast<float> (noise (random) * std::pow (10.0, -3.0 * static_cast<double> (i) / kRate / 1.2));

    const auto t30 = MeasuredReverberation::t30 (response, kRate);
    for (std::size_t b = 0; b < t30.size(); ++b)
        EXPECT_NEAR (t30[b], 1.2, 0.08 * 1.2) << brevalo::kOctaveBands[b] << " Hz";
}

TEST (MeasuredReverberation, NothingToMeasureGivesNaN)
{
    const auto silent = MeasuredReverberation::t30 (std::vector<float> (4800, 0.0f), kRate);
    const auto empty = MeasuredReverberation::t30 ({}, kRate);
    for (std::size_t b = 0; b < silent.size(); ++b)
    {
        EXPECT_TRUE (std::isnan (silent[b]));
        EXPECT_TRUE (std::isnan (empty[b]));
    }
    // At 22.05 kHz the 8 kHz octave reaches past the rate's limit; the others still measure.
    std::vector<float> low (22050);
    addDecayingSine (low, 1000.0, 0.3, 22050.0);
    const auto t30 = MeasuredReverberation::t30 (low, 22050.0);
    EXPECT_TRUE (std::isnan (t30[7]));
    EXPECT_NEAR (t30[4], 0.3, 0.01);
}
