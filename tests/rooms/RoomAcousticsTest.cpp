#include "RoomAcoustics.h"

#include "MeasuredReverberation.h"
#include "RoomResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace nuvarel;

namespace
{
constexpr double kRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kBands = brevalo::kOctaveBands.size();

std::vector<float> decayingSine (double hz, double t60, double seconds, double rate = kRate)
{
    std::vector<float> out (static_cast<std::size_t> (seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
    {
        const auto t = static_cast<double> (i) / rate;
        out[i] = static_cast<float> (std::sin (2.0 * kPi * hz * t + 0.3) * std::pow (10.0, -3.0 * t / t60));
    }
    return out;
}

std::vector<float> decayingNoise (double t60, double seconds, std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<float> gauss;
    std::vector<float> out (static_cast<std::size_t> (seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = gauss (random) * static_cast<float> (std::pow (10.0, -3.0 * static_cast<double> (i) / kRate / t60));
    return out;
}
} // namespace

// A pure exponential decay in one band: EDT, T20 and T30 all read its decay time, also where
// a high rate is decimated first.
TEST (RoomAcoustics, DecayTimesOfExponentialDecaysPerBand)
{
    const double times[kBands] = { 2.5, 2.0, 1.6, 1.3, 1.1, 0.9, 0.7, 0.5 };
    for (const auto rate : { kRate, 192000.0 })
        for (std::size_t b = 0; b < kBands; ++b)
        {
            const auto t60 = times[b];
            const auto f =
                RoomAcoustics::measure (decayingSine (brevalo::kOctaveBands[b], t60, 2.2 * t60, rate), {}, rate);
            EXPECT_NEAR (t60, f.edt[b], 0.01 * t60) << brevalo::kOctaveBands[b] << " Hz";
            EXPECT_NEAR (t60, f.t20[b], 0.01 * t60) << brevalo::kOctaveBands[b] << " Hz";
            EXPECT_NEAR (t60, f.t30[b], 0.01 * t60) << brevalo::kOctaveBands[b] << " Hz";
        }
}

// A worker that must leave gets nothing rather than half the figures.
TEST (RoomAcoustics, AMeasurementToldToStopGivesNothing)
{
    const auto h = decayingNoise (1.0, 1.5, 9);
    int asked = 0;
    EXPECT_FALSE (RoomAcoustics::measure (h, h, kRate, [&] { return ++asked > 3; }).has_value());
    EXPECT_TRUE (RoomAcoustics::measure (h, h, kRate, [] { return false; }).has_value());
}

// Above 88.2 kHz the response is decimated first, seconds of work for a long pair: the
// worker must be able to leave during it too, not only between the bands after it.
TEST (RoomAcoustics, AStopIsHeardWhileAHighRateResponseIsDecimated)
{
    const std::vector<float> h (static_cast<std::size_t> (8.0 * 192000.0), 0.0f);
    int asked = 0;
    EXPECT_FALSE (RoomAcoustics::measure (h, h, 192000.0, [&] { return ++asked > 1; }).has_value());
    asked = 0;
    RoomAcoustics::measure (h, {}, 192000.0, [&] { return ++asked < 0; });
    EXPECT_GE (asked, 40) << "asked at least every 0.2 s of response while decimating";
}

// An impulse at the onset, one 30 ms later (early for both limits) and one 100 ms later (late
// for both): every band's energy ratios follow from the amplitudes alone.
TEST (RoomAcoustics, EnergyRatiosOfAKnownTwoPartResponse)
{
    std::vector<float> h (static_cast<std::size_t> (0.4 * kRate), 0.0f);
    const auto at = [] (double s) { return static_cast<std::size_t> (s * kRate); };
    h[at (0.010)] = 1.0f;
    h[at (0.040)] = 0.5f;
    h[at (0.110)] = 0.25f;
    const auto f = RoomAcoustics::measure (h, {}, kRate);
    const double early = 1.0 + 0.25, late = 0.0625;
    for (std::size_t b = 2; b < kBands; ++b) // from 250 Hz: the filters ring out within 20 ms
    {
        EXPECT_NEAR (10.0 * std::log10 (early / late), f.c50[b], 0.01) << brevalo::kOctaveBands[b];
        EXPECT_NEAR (10.0 * std::log10 (early / late), f.c80[b], 0.01) << brevalo::kOctaveBands[b];
        EXPECT_NEAR (early / (early + late), f.d50[b], 1.0e-4) << brevalo::kOctaveBands[b];
        // The centre of gravity, plus the band filter's own delay of a few milliseconds at most.
        const double ts = (0.030 * 0.25 + 0.100 * 0.0625) / (early + late);
        EXPECT_GT (f.ts[b], ts) << brevalo::kOctaveBands[b];
        EXPECT_LT (f.ts[b], ts + 0.006) << brevalo::kOctaveBands[b];
    }
}

// Two identical microphones correlate fully; two independent ones hardly at all.
TEST (RoomAcoustics, InterauralCrossCorrelationOfIdenticalAndIndependentChannels)
{
    const auto left = decayingNoise (4.0, 4.0, 1);
    const auto same = RoomAcoustics::measure (left, left, kRate);
    const auto independent = RoomAcoustics::measure (left, decayingNoise (4.0, 4.0, 2), kRate);
    EXPECT_TRUE (same.pair);
    for (std::size_t b = 0; b < kBands; ++b)
    {
        EXPECT_NEAR (1.0, same.iaccEarly[b], 1.0e-9);
        EXPECT_NEAR (1.0, same.iaccLate[b], 1.0e-9);
        EXPECT_LT (independent.iaccLate[b], b == 0 ? 0.4 : 0.12) << brevalo::kOctaveBands[b];
        if (b >= 4)
        {
            EXPECT_LT (independent.iaccEarly[b], 0.35) << brevalo::kOctaveBands[b];
        }
    }
    const auto mono = RoomAcoustics::measure (left, {}, kRate);
    EXPECT_FALSE (mono.pair);
    EXPECT_TRUE (std::isnan (mono.iaccLate[3]));
}

// A decay that stops at a floor 30 dB down never falls 35 dB by itself: no T30, and no T20
// either, but the early decay is measured. A silent response and an octave above the rate's
// reach have nothing.
TEST (RoomAcoustics, BandsThatNeverFallFarEnoughHaveNoValue)
{
    auto h = decayingNoise (0.5, 2.0, 3);
    std::mt19937 random (4);
    std::normal_distribution<float> gauss;
    for (std::size_t i = 0; i < h.size(); ++i)
        h[i] += 0.0316f * gauss (random);
    const auto f = RoomAcoustics::measure (h, {}, kRate);
    for (std::size_t b = 2; b < kBands; ++b)
    {
        EXPECT_TRUE (std::isnan (f.t30[b])) << brevalo::kOctaveBands[b];
        EXPECT_TRUE (std::isnan (f.t20[b])) << brevalo::kOctaveBands[b];
        EXPECT_GT (f.edt[b], 0.5) << brevalo::kOctaveBands[b]; // the floor lengthens it
    }

    const auto silent = RoomAcoustics::measure (std::vector<float> (4800, 0.0f), {}, kRate);
    EXPECT_TRUE (silent.measured);
    EXPECT_TRUE (std::isnan (silent.t30[3]) && std::isnan (silent.c80[3]));
    const auto low = RoomAcoustics::measure (decayingNoise (0.5, 1.0, 5), {}, 22050.0);
    EXPECT_TRUE (std::isnan (low.t30[7])); // 8 kHz at 22.05 kHz
    EXPECT_FALSE (std::isnan (low.t30[3]));
}

// Against a plain second implementation of the same definitions (direct-form band filter in
// long double, sums written out), on a room the plug-in plays.
TEST (RoomAcoustics, AgreesWithAPlainImplementationOnARealRoom)
{
    RoomSettings settings;
    settings.presetIndex = 2;
    const auto response = buildRoomResponse (settings, kRate);
    const auto& h = response.samples;
    const auto f = RoomAcoustics::measure (h, {}, kRate);

    float peak = 0.0f;
    for (auto v : h)
        peak = std::max (peak, std::abs (v));
    std::size_t onset = 0;
    while (std::abs (h[onset]) < 0.1f * peak)
        ++onset;

    for (std::size_t b = 1; b < kBands; ++b)
    {
        const auto sections = MeasuredReverberation::octaveBandPass (brevalo::kOctaveBands[b], kRate);
        std::vector<long double> y (h.begin(), h.end());
        for (const auto& s : sections)
        {
            long double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
            for (auto& v : y)
            {
                const long double x0 = v;
                const long double y0 = s.b0 * x0 + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
                x2 = x1;
                x1 = x0;
                y2 = y1;
                y1 = y0;
                v = y0;
            }
        }
        std::vector<long double> tail (y.size() - onset + 1, 0.0L);
        for (auto i = y.size(); i-- > onset;)
            tail[i - onset] = tail[i - onset + 1] + y[i] * y[i];
        const auto total = tail[0];
        const auto fit = [&] (double from, double to)
        {
            long double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (std::size_t i = 0; i + 1 < tail.size(); ++i)
            {
                const long double db = 10.0L * std::log10 (tail[i] / total);
                if (db > from || db < to)
                    continue;
                const long double t = static_cast<long double> (i) / kRate;
                n += 1;
                sx += t;
                sy += db;
                sxx += t * t;
                sxy += t * db;
            }
            return static_cast<double> (-60.0L / ((n * sxy - sx * sy) / (n * sxx - sx * sx)));
        };
        const auto split = [&] (double seconds)
        {
            const auto n = static_cast<std::size_t> (std::lround (seconds * kRate));
            return static_cast<double> (10.0L * std::log10 ((total - tail[n]) / tail[n]));
        };
        const auto name = std::to_string (brevalo::kOctaveBands[b]) + " Hz";
        EXPECT_NEAR (fit (0.0, -10.0), f.edt[b], 0.02 * f.edt[b]) << name;
        EXPECT_NEAR (fit (-5.0, -25.0), f.t20[b], 0.02 * f.t20[b]) << name;
        if (! std::isnan (f.t30[b]))
        {
            EXPECT_NEAR (fit (-5.0, -35.0), f.t30[b], 0.02 * f.t30[b]) << name;
        }
        EXPECT_NEAR (split (0.05), f.c50[b], 0.3) << name;
        EXPECT_NEAR (split (0.08), f.c80[b], 0.3) << name;
        const auto d50 = static_cast<double> ((total - tail[static_cast<std::size_t> (0.05 * kRate)]) / total);
        EXPECT_NEAR (d50, f.d50[b], 0.01) << name;
    }
}
