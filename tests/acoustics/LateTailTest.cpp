// The diffuse tail, judged by measurement: band decay times against the room's Eyring
// times, the energy through the cross-fade, echo density after it, and its noise seed.

#include "DecayMeasures.h"
#include "TestRooms.h"
#include "brevalo/Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace
{
constexpr double kFs = 48000.0;

brevalo::Engine build (const std::string& key, bool tail, std::uint32_t seed = 1)
{
    brevalo::Engine engine;
    engine.room = presetRoomAt (key, 1.0, 8.0, kFs); // the plug-in's default distance
    engine.lateTail = tail;
    engine.tailSeed = seed;
    engine.generateIR (8);
    return engine;
}

double energy (const std::vector<double>& x, std::size_t begin, std::size_t end)
{
    double sum = 0.0;
    for (std::size_t n = begin; n < end; ++n)
        sum += x[n] * x[n];
    return sum;
}

std::size_t loudest (const std::vector<double>& x)
{
    return static_cast<std::size_t> (
        std::max_element (x.begin(), x.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); })
        - x.begin());
}

class EveryPreset : public ::testing::TestWithParam<const char*>
{
};

TEST_P (EveryPreset, TailTakesOverBeforeTheEndAndLeavesThePeakEarly)
{
    const auto with = build (GetParam(), true);
    const auto without = build (GetParam(), false);
    ASSERT_EQ (with.ir.size(), without.ir.size());
    ASSERT_GT (with.tailTakeover, with.tailFadeStart);
    ASSERT_LT (with.tailTakeover, with.ir.size());

    // Before the fade the response is the image field's, and still peaks where it did.
    for (std::size_t n = 0; n < with.tailFadeStart; ++n)
        ASSERT_DOUBLE_EQ (with.ir[n], without.ir[n]) << n;
    EXPECT_EQ (loudest (with.ir), loudest (without.ir));
}

/** Each octave's energy (the response split in the frequency domain, steep enough that
    no neighbour's skirt sets a decay) summed over the tail's seeds: the expected decay
    rather than one noise draw's, whose T30 scatters by several per cent in the octaves
    that last only a second. Built only `length` samples far, when given. */
std::vector<std::vector<double>> bandEnergyOverSeeds (const std::string& key, int seeds, std::size_t length = 0)
{
    std::vector<std::vector<double>> sum;
    for (int seed = 1; seed <= seeds; ++seed)
    {
        auto ir = build (key, true, static_cast<std::uint32_t> (seed)).ir;
        if (length > 0 && length < ir.size())
            ir.resize (length);
        const auto bands = measure::octaveSplit (ir, kFs);
        sum.resize (bands.size(), std::vector<double> (ir.size(), 0.0));
        for (std::size_t b = 0; b < bands.size(); ++b)
            for (std::size_t n = 0; n < ir.size(); ++n)
                sum[b][n] += bands[b][n] * bands[b][n];
    }
    return sum;
}

TEST_P (EveryPreset, EveryOctaveDecaysAtItsEyringTime)
{
    // Every octave whose decay fits in the response (T60 below 0.8 of its length), the
    // image field up to the take-over included, against the room's Eyring time with the
    // damping. From 250 Hz to 4 kHz within 5 % in the large rooms and 10 % in every room
    // (the smallest rooms' image field sets much of their fitted range). The octaves at
    // either end decay as their thirds do, which lean towards the neighbour's rate: they
    // read long, 8 kHz by up to a fifth in the large rooms, where air absorption makes it
    // three times faster than 4 kHz and its lower third rings longest.
    const bool large = std::string (GetParam()) == "concert_hall" || std::string (GetParam()) == "cathedral"
                       || std::string (GetParam()) == "parking_garage" || std::string (GetParam()) == "warehouse";
    const auto engine = build (GetParam(), true);
    const double duration = static_cast<double> (engine.ir.size()) / kFs;
    const auto energy = bandEnergyOverSeeds (GetParam(), 32);
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        const int band = brevalo::kOctaveBands[b];
        const double expected = measure::dampedEyring (engine.room, band, 1.0);
        if (expected >= 0.8 * duration)
            continue;
        std::vector<double> amplitude (energy[b].size());
        std::transform (energy[b].begin(), energy[b].end(), amplitude.begin(), [] (double e) { return std::sqrt (e); });
        const double t30 = measure::decayTime (measure::schroederDb (amplitude), kFs);
        std::printf ("[ %-14s %5d Hz ] T30 %.3f s, Eyring %.3f s (%+.1f %%)\n", GetParam(), band, t30, expected,
                     100.0 * (t30 / expected - 1.0));
        if (band >= 250 && band <= 4000)
            EXPECT_NEAR (t30, expected, (large ? 0.05 : 0.1) * expected) << band << " Hz";
        else
        {
            EXPECT_GT (t30, 0.9 * expected) << band << " Hz";
            EXPECT_LT (t30, 1.25 * expected) << band << " Hz";
        }
    }
}

TEST_P (EveryPreset, NoOctaveStepsWhereTheTailTakesOver)
{
    // Over its fade each octave holds the energy the image field alone has there, or the
    // decay steps where the tail comes in. The response there is the image field as the
    // fades leave it (the tail at level 0) plus the tail; the tail's expected share is
    // averaged over its seeds without its product with the image field, whose mean is
    // zero and whose spread over a few seeds is larger than the step sought in a low
    // octave. Within 1 dB as a rule (0.6 dB on average over a room's octaves), up to 2.5 dB
    // where the measurement's own sharp edges smear the tail's full level after a short fade
    // back into it (250 Hz in Studio A, a 14 ms fade: +1.5 dB with noise cut at the octave's
    // edges, +2.3 dB with the thirds' gentler skirts there) and at 8 kHz in the large rooms,
    // where air absorption also tilts the image field within the octave.
    constexpr int kSeeds = 96;
    const auto image = build (GetParam(), false).ir;
    auto silent = [&]
    {
        brevalo::Engine engine;
        engine.room = presetRoomAt (GetParam(), 1.0, 8.0, kFs);
        engine.lateTail = true;
        engine.tailLevel = 0.0;
        engine.generateIR (8);
        return engine;
    }();
    const auto crop = std::min (silent.tailTakeover + static_cast<std::size_t> (kFs / 2), image.size());
    const auto cropped = [crop] (std::vector<double> x)
    {
        x.resize (crop);
        return x;
    };
    const auto imageBands = measure::octaveSplit (cropped (image), kFs);
    const auto keptBands = measure::octaveSplit (cropped (silent.ir), kFs);
    std::vector<double> tailEnergy (brevalo::kOctaveBands.size(), 0.0);
    for (int seed = 1; seed <= kSeeds; ++seed)
    {
        auto tail = cropped (build (GetParam(), true, static_cast<std::uint32_t> (seed)).ir);
        for (std::size_t n = 0; n < crop; ++n)
            tail[n] -= silent.ir[n];
        const auto tailBands = measure::octaveSplit (tail, kFs);
        for (std::size_t band = 0; band < tailEnergy.size(); ++band)
            tailEnergy[band] +=
                energy (tailBands[band], silent.tailBandFadeStart[band], silent.tailBandTakeover[band]) / kSeeds;
    }
    double meanStep = 0.0;
    for (std::size_t band = 0; band < tailEnergy.size(); ++band)
    {
        const std::size_t a = silent.tailBandFadeStart[band], b = silent.tailBandTakeover[band];
        const int hz = brevalo::kOctaveBands[band];
        const double stepDb =
            10.0 * std::log10 ((energy (keptBands[band], a, b) + tailEnergy[band]) / energy (imageBands[band], a, b));
        std::printf ("[ %-14s %5d Hz ] fade %5.1f-%5.1f ms, step %+.2f dB\n", GetParam(), hz,
                     1e3 * static_cast<double> (a) / kFs, 1e3 * static_cast<double> (b) / kFs, stepDb);
        EXPECT_NEAR (stepDb, 0.0, 2.5) << hz << " Hz";
        meanStep += std::abs (stepDb) / static_cast<double> (tailEnergy.size());
    }
    EXPECT_LT (meanStep, 0.6);
}

TEST_P (EveryPreset, DenseAsNoiseAfterTheTakeover)
{
    const auto engine = build (GetParam(), true);
    const std::size_t window = static_cast<std::size_t> (0.02 * kFs);
    double sum = 0.0;
    int windows = 0;
    for (std::size_t begin = engine.tailTakeover; windows < 10 && begin + window <= engine.ir.size();
         begin += window, ++windows)
        sum += measure::echoDensity (engine.ir, begin, window);
    ASSERT_EQ (windows, 10);
    EXPECT_GE (sum / windows, 0.9);
}

INSTANTIATE_TEST_SUITE_P (LateTail, EveryPreset, ::testing::ValuesIn (nuvarel::kPresetKeys),
                          [] (const ::testing::TestParamInfo<const char*>& info) { return std::string (info.param); });

TEST (LateTail, SeedGivesTheSameResponseAndAnotherSeedAnUncorrelatedTail)
{
    for (const char* key : { "bathroom", "cathedral" })
    {
        const auto first = build (key, true, 1);
        const auto again = build (key, true, 1);
        const auto other = build (key, true, 2);
        EXPECT_EQ (first.ir, again.ir) << key;
        ASSERT_EQ (first.tailTakeover, other.tailTakeover);

        double cross = 0.0;
        for (std::size_t n = first.tailTakeover; n < first.ir.size(); ++n)
            cross += first.ir[n] * other.ir[n];
        const double correlation = cross
                                   / std::sqrt (energy (first.ir, first.tailTakeover, first.ir.size())
                                                * energy (other.ir, first.tailTakeover, first.ir.size()));
        EXPECT_LT (std::abs (correlation), 0.05) << key;
    }
}

TEST (LateTail, ResponseLastsUntilTheDampedTailHasFadedAndFadesOutAtTheCeiling)
{
    // Less damping makes the tail ring longer than the room's own Eyring times: with the
    // tail the response lasts until its slowest octave, as damped, has fallen 60 dB (and
    // some), where without it the length stays the room's own.
    const auto lastLevelDb = [] (const std::vector<double>& ir, double seconds)
    {
        const auto window = static_cast<std::size_t> (seconds * kFs);
        double peak = 0.0;
        for (double v : ir)
            peak = std::max (peak, v * v);
        return 10.0 * std::log10 (energy (ir, ir.size() - window, ir.size()) / static_cast<double> (window) / peak);
    };
    for (double damping : { 0.3, 1.0 })
    {
        brevalo::Engine plain, tailed;
        plain.room = tailed.room = presetRoomAt ("studio_a", 1.43, 8.0, kFs);
        plain.damping = tailed.damping = damping;
        tailed.lateTail = true;
        plain.generateIR (8);
        tailed.generateIR (8);
        double slowest = 0.0;
        for (int band : brevalo::kOctaveBands)
            slowest = std::max (slowest, measure::dampedEyring (tailed.room, band, damping));
        EXPECT_GE (static_cast<double> (tailed.ir.size()), std::floor (std::max (1.0, 1.2 * slowest) * kFs) - 1.0)
            << damping;
        EXPECT_LT (lastLevelDb (tailed.ir, 0.05), -60.0) << damping;
        if (damping == 1.0)
            EXPECT_EQ (tailed.ir.size(), plain.ir.size()); // as damped as the room itself: no longer
        else
            EXPECT_LT (plain.ir.size(), tailed.ir.size());
    }

    // A room that rings past the twenty-second ceiling: its last tenth fades to nothing
    // rather than stopping, and it falls evenly into and through that fade: over eight
    // seeds, no 200 ms more than 3 dB below the 200 ms before it (nor 1 dB above it) until
    // the fade's last half.
    const auto window = static_cast<std::size_t> (0.2 * kFs);
    std::vector<double> windows;
    for (std::uint32_t seed = 1; seed <= 8; ++seed)
    {
        brevalo::Engine engine;
        engine.room = expertCube (kFs);
        engine.damping = 0.3;
        engine.lateTail = true;
        engine.tailSeed = seed;
        engine.generateIR (15);
        ASSERT_EQ (engine.ir.size(), static_cast<std::size_t> (20.0 * kFs));
        EXPECT_LT (lastLevelDb (engine.ir, 0.01), -100.0);
        windows.resize (engine.ir.size() / window);
        for (std::size_t w = 0; w < windows.size(); ++w)
            windows[w] += energy (engine.ir, w * window, (w + 1) * window);
    }
    for (std::size_t w = windows.size() * 8 / 10; w < windows.size() * 95 / 100; ++w)
    {
        EXPECT_GT (windows[w], windows[w - 1] * std::pow (10.0, -0.3))
            << static_cast<double> (w * window) / kFs << " s";
        EXPECT_LT (windows[w], windows[w - 1] * std::pow (10.0, 0.1)) << static_cast<double> (w * window) / kFs << " s";
    }
}

TEST (LateTail, EverySampleRateKeepsTheImageFieldBeforeTheFade)
{
    // At 22.05 kHz the 8 kHz octave is pressed against Nyquist and its tail band cannot be
    // designed; it must stay out rather than make the fades ring (it once tripled the peak).
    for (double rate : { 22050.0, 44100.0, 96000.0 })
        for (const char* key : { "studio_a", "control_room", "church" })
        {
            brevalo::Engine plain, tailed;
            plain.room = tailed.room = presetRoomAt (key, 1.0, 3.0, rate);
            tailed.lateTail = true;
            plain.generateIR (8);
            tailed.generateIR (8);
            ASSERT_EQ (tailed.ir.size(), plain.ir.size());
            ASSERT_GT (tailed.tailFadeStart, 0u) << key << " at " << rate;
            EXPECT_TRUE (std::equal (plain.ir.begin(),
                                     plain.ir.begin() + static_cast<std::ptrdiff_t> (tailed.tailFadeStart),
                                     tailed.ir.begin()))
                << key << " at " << rate;
            EXPECT_TRUE (
                std::all_of (tailed.ir.begin(), tailed.ir.end(), [] (double v) { return std::abs (v) <= 1.0; }))
                << key << " at " << rate;
        }
}

TEST (LateTail, NothingToContinueLeavesTheResponseAsItWas)
{
    // Order 0 covers no direction twice; nothing arriving leaves nothing to match.
    for (int order : { 0, -1 })
    {
        brevalo::Engine plain, tailed;
        plain.room = tailed.room = presetRoomAt ("living_room", 1.0, 3.0, kFs);
        tailed.lateTail = true;
        plain.generateIR (order);
        tailed.generateIR (order);
        EXPECT_EQ (tailed.ir, plain.ir) << order;
        EXPECT_EQ (tailed.tailTakeover, 0u) << order;
    }
}
} // namespace

namespace
{
TEST_P (EveryPreset, LateSpectrumHasNoStepBetweenThirdOctaves)
{
    // The late part (200 ms on) in third octaves, 100 Hz to 10 kHz: the tail's level and
    // decay follow the room's octave figures smoothly across frequency, so no third falls
    // more than 6 dB below the one before. Averaged over seeds, for the spectrum the room
    // gives rather than one noise draw's: a small room's low thirds last a few of their
    // periods, so one draw scatters them by several dB (some 32 seconds of response in all).
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<double> power;
        int seeds = 0;
        for (double heard = 0.0; seeds < 4 || heard < 32.0; ++seeds)
        {
            brevalo::Engine engine;
            engine.room = presetRoomAt (GetParam(), 1.0, 8.0, rate);
            engine.lateTail = true;
            engine.tailSeed = static_cast<std::uint32_t> (seeds + 1);
            engine.generateIR (8);
            heard += static_cast<double> (engine.ir.size()) / rate;
            const auto levels = measure::thirdOctaveLevelsDb (engine.ir, static_cast<std::size_t> (0.2 * rate), rate);
            power.resize (levels.size());
            for (std::size_t k = 0; k < levels.size(); ++k)
                power[k] += std::pow (10.0, levels[k] / 10.0);
        }
        double largestFall = 0.0;
        std::size_t where = 0;
        for (std::size_t k = 1; k < power.size(); ++k)
        {
            const double fall = 10.0 * std::log10 (power[k - 1] / power[k]);
            if (fall > largestFall)
            {
                largestFall = fall;
                where = k;
            }
        }
        // The spread about the straight line through the levels (in dB against log frequency).
        double sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
        const auto n = static_cast<double> (power.size());
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            const double x = static_cast<double> (k), y = 10.0 * std::log10 (power[k]);
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), offset = (sy - slope * sx) / n;
        double squares = 0.0;
        for (std::size_t k = 0; k < power.size(); ++k)
        {
            const double residual = 10.0 * std::log10 (power[k]) - (offset + slope * static_cast<double> (k));
            squares += residual * residual;
        }
        std::printf ("[ %-14s %6.0f Hz ] largest fall %.1f dB, into %.0f Hz; spread %.1f dB; levels re 1 kHz:",
                     GetParam(), rate, largestFall,
                     1000.0 * std::pow (10.0, (static_cast<double> (where) - 10.0) / 10.0), std::sqrt (squares / n));
        for (double p : power)
            std::printf (" %.0f", 10.0 * std::log10 (p / power[10]));
        std::printf ("\n");
        EXPECT_LE (largestFall, 6.0) << rate;
    }
}
} // namespace
