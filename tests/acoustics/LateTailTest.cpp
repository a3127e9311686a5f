// The diffuse tail, judged by measurement: band decay times against the room's Eyring
// times, the energy through the cross-fade, echo density after it, and its noise seed.

#include "brevalo/Engine.h"
#include "DecayMeasures.h"
#include "TestRooms.h"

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
    return static_cast<std::size_t> (std::max_element (x.begin(), x.end(), [] (double a, double b) { return std::abs (a) < std::abs (b); })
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

TEST_P (EveryPreset, BandThatGovernsItsOctaveDecaysAtItsEyringTime)
{
    // A band whose neighbours ring longer shares its octave with their skirts (the fourth-
    // order filters pass a neighbour at -13 dB at the band's centre), so its T30 measures
    // them as much as itself; and where the response has fallen by 20 dB before the tail
    // takes over, its T30 is the image field's. The bands clear of both are held to Eyring.
    const auto engine = build (GetParam(), true);
    const double duration = static_cast<double> (engine.ir.size()) / kFs;
    const double takeover = static_cast<double> (engine.tailTakeover) / kFs;

    const auto eyring = [&] (std::size_t b) { return measure::dampedEyring (engine.room, brevalo::kOctaveBands[b], 1.0); };
    int checked = 0;
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        const double expected = eyring (b);
        const bool governs = (b == 0 || eyring (b - 1) <= expected) && (b + 1 == brevalo::kOctaveBands.size() || eyring (b + 1) <= expected);
        if (! governs || expected > duration || takeover > expected / 3.0)
            continue;

        const int band = brevalo::kOctaveBands[b];
        const double t30 = measure::decayTime (measure::schroederDb (measure::bandFiltered (engine.ir, band, kFs)), kFs);
        std::printf ("[ %-14s %5d Hz ] T30 %.3f s, Eyring %.3f s (%+.1f %%)\n", GetParam(), band, t30, expected, 100.0 * (t30 / expected - 1.0));
        EXPECT_NEAR (t30, expected, 0.1 * expected) << band << " Hz";
        ++checked;
    }
    if (checked == 0)
        GTEST_SKIP() << "no band here is both clear of longer neighbours and decays within the response";
}

TEST_P (EveryPreset, EnergyThroughTheCrossFadeStaysOnTheImageField)
{
    // Equal-power fade of a tail at the image field's energy: the fade window holds what the
    // image field alone would have had there; a tail 3 dB off shows about 1.8 dB. The tail's
    // noise is averaged over seeds; broadband energy is carried by the 63 and 125 Hz bands,
    // of which a 50 ms window holds only a few cycles, hence its wider margin.
    const auto without = build (GetParam(), false);
    constexpr int kSeeds = 16;
    std::vector<brevalo::Engine> withTail;
    for (int seed = 1; seed <= kSeeds; ++seed)
        withTail.push_back (build (GetParam(), true, static_cast<std::uint32_t> (seed)));
    const std::size_t a = withTail[0].tailFadeStart, b = withTail[0].tailTakeover;

    const auto stepDb = [&] (int band)
    {
        const auto image = band == 0 ? without.ir : measure::bandFiltered (without.ir, band, kFs);
        double mixed = 0.0;
        for (const auto& e : withTail)
            mixed += energy (band == 0 ? e.ir : measure::bandFiltered (e.ir, band, kFs), a, b) / kSeeds;
        return 10.0 * std::log10 (mixed / energy (image, a, b));
    };
    EXPECT_NEAR (stepDb (0), 0.0, 1.5) << "broadband";
    for (int band : { 1000, 2000, 4000 })
        EXPECT_NEAR (stepDb (band), 0.0, 1.0) << band << " Hz";
}

TEST_P (EveryPreset, DenseAsNoiseAfterTheTakeover)
{
    const auto engine = build (GetParam(), true);
    const std::size_t window = static_cast<std::size_t> (0.02 * kFs);
    double sum = 0.0;
    int windows = 0;
    for (std::size_t begin = engine.tailTakeover; windows < 10 && begin + window <= engine.ir.size(); begin += window, ++windows)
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
        const double correlation = cross / std::sqrt (energy (first.ir, first.tailTakeover, first.ir.size())
                                                      * energy (other.ir, first.tailTakeover, first.ir.size()));
        EXPECT_LT (std::abs (correlation), 0.05) << key;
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
