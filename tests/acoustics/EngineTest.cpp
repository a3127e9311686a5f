/*
 * Checks the engine's impulse-response builds on their own terms: length against sample rate and
 * decay, peak level, finite values, the effect of damping, source–microphone reciprocity, the
 * filter mode's effect, a fresh thread's floating-point environment, and reuse of one engine
 * across rooms. Tests set the room, filter mode, damping and tail fields before calling generateIR
 * with a reflection order, then read ir and the engine's other public results.
 */
#include "brevalo/Engine.h"
#include "brevalo/Materials.h"
#include "TestRooms.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

namespace
{
// Largest absolute sample, found by a running maximum from 0.0, so an empty or all-zero response
// gives 0.
double peakOf (const std::vector<double>& v)
{
    double peak = 0.0;
    for (double x : v)
        peak = std::max (peak, std::abs (x));
    return peak;
}

// Defaults match the reference's usual stage mode and undamped factor of 1.0; every field is set
// before any build, and the engine is returned by value.
brevalo::Engine engineFor (const brevalo::Room& room, int filterMode = 0, double damping = 1.0)
{
    brevalo::Engine engine;
    engine.room = room;
    engine.filterMode = filterMode;
    engine.damping = damping;
    return engine;
}

TEST (Synthesis, StudioAIsOneSecondPeakingAtOne)
{
    auto engine = engineFor (presetRoomAt ("studio_a", 1.0, 8.0, 48000.0));
    engine.generateIR (8);
    ASSERT_EQ (engine.ir.size(), 48000u);
    // The build is expected to scale its loudest sample to exactly 1, within rounding.
    EXPECT_NEAR (peakOf (engine.ir), 1.0, 1e-15);
    for (double v : engine.ir)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (Synthesis, HardSixtyMetreCubeReachesTheTwentySecondCeiling)
{
    auto engine = engineFor (expertCube (48000.0));
    engine.generateIR (5);
    // 960000 samples is 20 s at 48 kHz, the length ceiling this room hits.
    EXPECT_EQ (engine.ir.size(), 960000u);
    EXPECT_NEAR (peakOf (engine.ir), 1.0, 1e-15);
}

TEST (Synthesis, LengthFollowsTheSlowestBand)
{
    // Between the one- and twenty-second bounds the response lasts 1.2 times the longest
    // band decay, at any rate, and whatever the damping does to the reflections.
    for (double fs : { 44100.0, 96000.0 })
    {
        const auto room = presetRoomAt ("concert_hall", 1.0, 8.0, fs);
        double longest = 0.0;
        for (int band : brevalo::kOctaveBands)
            longest = std::max (longest, room.rt60_eyring (band));
        ASSERT_GT (longest, 1.0);
        ASSERT_LT (longest, 16.0);

        for (double damping : { 0.3, 2.5 })
        {
            auto engine = engineFor (room, 1, damping);
            engine.generateIR (5);
            // Worked example: a longest band decay of 2.0 s at 44100 Hz gives floor(1.2 × 44100 ×
            // 2.0) = 105840 samples, for both damping values.
            EXPECT_EQ (engine.ir.size(), static_cast<std::size_t> (std::floor (1.2 * fs * longest))) << fs;
        }
    }
}

TEST (Synthesis, HigherDampingShortensTheDecay)
{
    // Energy after the first 100 ms, relative to the whole response.
    const auto lateShare = [] (double damping)
    {
        auto engine = engineFor (presetRoomAt ("living_room", 1.0, 3.0, 48000.0), 0, damping);
        engine.generateIR (8);
        double early = 0.0, late = 0.0;
        for (std::size_t n = 0; n < engine.ir.size(); ++n)
            (n < 4800 ? early : late) += engine.ir[n] * engine.ir[n];
        return late / (early + late);
    };
    EXPECT_GT (lateShare (0.5), lateShare (1.0));
    EXPECT_GT (lateShare (1.0), lateShare (2.0));
}

TEST (Synthesis, NothingArrivingLeavesSilenceOfFullLength)
{
    auto engine = engineFor (presetRoomAt ("studio_a", 1.0, 8.0, 48000.0));
    // Seven ones beforehand, so an appending build would show 48007 samples or a nonzero peak.
    engine.ir.assign (7, 1.0); // replaced, not appended to
    // Order -1 adds no images, yet the length still follows the room: one second at 48 kHz.
    engine.generateIR (-1);
    ASSERT_EQ (engine.ir.size(), 48000u);
    EXPECT_EQ (peakOf (engine.ir), 0.0);
}

TEST (Synthesis, NoSampleRateGivesNoResponse)
{
    auto room = presetRoomAt ("studio_a", 1.0, 8.0, 0.0);
    auto engine = engineFor (room);
    engine.generateIR (5);
    // A zero sample rate must yield an empty response rather than any samples.
    EXPECT_TRUE (engine.ir.empty());
}

TEST (Synthesis, SwappingSourceAndMicrophoneGivesTheSameResponse)
{
    for (int mode : { 0, 1 })
    {
        auto room = presetRoomAt ("living_room", 1.0, 3.0, 44100.0);
        room.micY = 1.7;
        room.micZ = 1.1;
        auto forward = engineFor (room, mode);
        forward.generateIR (6);

        // Swapping all three coordinates exchanges source and microphone; the response must match
        // to 1e-9 in both filter modes.
        std::swap (room.sourceX, room.micX);
        std::swap (room.sourceY, room.micY);
        std::swap (room.sourceZ, room.micZ);
        auto backward = engineFor (room, mode);
        backward.generateIR (6);

        ASSERT_EQ (forward.ir.size(), backward.ir.size());
        for (std::size_t n = 0; n < forward.ir.size(); ++n)
            ASSERT_NEAR (forward.ir[n], backward.ir[n], 1e-9) << "mode " << mode << " sample " << n;
    }
}

TEST (Synthesis, PerspectivesDifferOnlyInTheBandFilter)
{
    // Same reflections, so the same first arrival; the single section rings differently.
    auto stage = engineFor (presetRoomAt ("studio_a", 1.0, 4.0, 48000.0), 0);
    auto backstage = engineFor (presetRoomAt ("studio_a", 1.0, 4.0, 48000.0), 1);
    stage.generateIR (5);
    backstage.generateIR (5);
    ASSERT_EQ (stage.ir.size(), backstage.ir.size());

    const auto firstNonZero = [] (const std::vector<double>& v)
    { return std::find_if (v.begin(), v.end(), [] (double x) { return x != 0.0; }) - v.begin(); };
    // firstNonZero is an index, or the size if all samples are zero; equal indices show both modes
    // share the same first arrival.
    EXPECT_EQ (firstNonZero (stage.ir), firstNonZero (backstage.ir));
    EXPECT_NE (stage.ir, backstage.ir);
}
TEST (Synthesis, AFreshThreadBuildsTheSameResponseWithoutSubnormals)
{
    // A new thread runs with IEEE defaults: the hard rooms' filters ring down into the
    // subnormal range there unless the build flushes them, and then must restore the mode.
    for (const char* key : { "parking_garage", "warehouse" })
    {
        auto here = engineFor (presetRoomAt (key, 1.0, 8.0, 48000.0));
        here.generateIR (8);

        auto there = engineFor (presetRoomAt (key, 1.0, 8.0, 48000.0));
        // Volatile keeps the halving at run time on the worker; half the smallest normal is
        // subnormal, so it stays above 0 only if flush-to-zero is off again after the build.
        volatile double smallestNormal = std::numeric_limits<double>::min();
        double halvedAfter = 0.0;
        std::thread worker (
            [&]
            {
                there.generateIR (8);
                halvedAfter = smallestNormal / 2.0;
            });
        worker.join();

        EXPECT_EQ (there.ir, here.ir) << key;
        EXPECT_EQ (std::count_if (there.ir.begin(), there.ir.end(),
                                  [] (double v) { return std::fpclassify (v) == FP_SUBNORMAL; }),
                   0)
            << key;
        EXPECT_GT (halvedAfter, 0.0) << key << ": the thread's subnormals stay flushed after the build";
    }
}
TEST (Synthesis, AnEngineReusedForOtherRoomsBuildsWhatAFreshOneBuilds)
{
    // One engine kept across builds, as the plug-in keeps it, through rooms that grow and
    // shrink its buffers, with and without the tail (and the tail's early exit at order 1):
    // nothing of an earlier build may show in a later one.
    struct Build
    {
        brevalo::Room room;
        int order;
        bool tail;
        std::uint32_t seed;
    };
    // The rooms alternate large and small, rate and seed change, and the tail toggles, so buffers
    // both grow and shrink between builds.
    const Build builds[] = {
        { presetRoomAt ("cathedral", 1.0, 8.0, 48000.0), 12, true, 1 },
        { presetRoomAt ("studio_a", 1.0, 8.0, 48000.0), 8, false, 1 },
        { presetRoomAt ("studio_a", 0.5, 3.0, 44100.0), 8, true, 2 },
        { presetRoomAt ("bathroom", 1.0, 3.0, 96000.0), 1, true, 1 },
        { expertCube (48000.0), 6, false, 1 },
        { presetRoomAt ("control_room", 1.0, 8.0, 48000.0), 10, true, 3 },
    };
    brevalo::Engine reused;
    for (const auto& b : builds)
    {
        brevalo::Engine fresh;
        // Both engines get identical settings; only the reused one carries state from earlier
        // builds.
        for (auto* engine : { &reused, &fresh })
        {
            engine->room = b.room;
            engine->lateTail = b.tail;
            engine->tailSeed = b.seed;
            engine->generateIR (b.order);
        }
        // The reused engine's memory keeps storage between builds; release must bring its reported
        // size back to 0.
        EXPECT_GT (reused.memory.bytes(), 0u);
        EXPECT_EQ (reused.ir, fresh.ir) << b.room.length << " m, order " << b.order;
        EXPECT_EQ (reused.tailFadeStart, fresh.tailFadeStart);
        EXPECT_EQ (reused.tailBandTakeover, fresh.tailBandTakeover);
    }
    reused.memory.release();
    EXPECT_EQ (reused.memory.bytes(), 0u);
}
} // namespace
