// The build policy on its own: what a look at the parameters leads to, on the wall clock of
// real time and on the audio time of an offline render.
#include "BuildScheduler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

using namespace nuvarel;

namespace
{
using Action = BuildScheduler::Action;
using Look = BuildScheduler::Look;
using Shape = BuildScheduler::Shape;
using Time = BuildScheduler::Time;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

Shape defaults() { return roomShapeOf (heldDefaultParameterValues()); }

Shape with (Shape shape, Param p, float value)
{
    shape[indexOf (p)] = value;
    return shape;
}

Time wallAt (double seconds) { return { BuildScheduler::Clock::wall, std::llround (seconds * 1e9) }; }

/** The audio thread's jump flag: asked only where a position change alone could be followed. */
struct Jump
{
    bool pending = false;
    int asked = 0;
    std::function<bool()> take()
    {
        return [this]
        {
            ++asked;
            return std::exchange (pending, false);
        };
    }
};

struct Scheduler
{
    explicit Scheduler (BuildScheduler::Clock clock)
        : s (defaults())
    {
        s.restart (defaults(), 0, kRate, clock);
    }

    Action worker (const Shape& shape, unsigned long requests, double seconds)
    {
        return s.next (Look::worker, shape, requests, wallAt (seconds), jump.take());
    }
    Action block (const Shape& shape, unsigned long requests, std::int64_t sample)
    {
        return s.next (Look::offlineBlock, shape, requests, Time::audio (sample), jump.take());
    }

    BuildScheduler s;
    Jump jump;
};
} // namespace

TEST (BuildScheduler, RequestsAndRoomChangesBuildOnceEach)
{
    Scheduler live (BuildScheduler::Clock::wall);
    const auto room = defaults();
    EXPECT_EQ (live.worker (room, 0, 1.0), Action::nothing);
    EXPECT_EQ (live.worker (room, 1, 1.0), Action::build);
    EXPECT_EQ (live.worker (room, 1, 1.0), Action::nothing);
    // Requests arriving during a build ask for exactly one more.
    EXPECT_EQ (live.worker (room, 3, 1.0), Action::build);
    EXPECT_EQ (live.worker (room, 3, 1.0), Action::nothing);

    const auto damped = with (room, Param::damping, 1.5f);
    EXPECT_EQ (live.worker (damped, 3, 1.5), Action::build);
    EXPECT_EQ (live.worker (damped, 3, 1.5), Action::nothing);
    // A value that is not equal to itself is built once, not at every look.
    const auto broken = with (room, Param::damping, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (live.worker (broken, 3, 2.0), Action::build);
    EXPECT_EQ (live.worker (broken, 3, 2.0), Action::nothing);
    EXPECT_EQ (live.jump.asked, 0);
}

TEST (BuildScheduler, OnlyThePositionColumnsAreFollowed)
{
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = kParameterTable[i];
        if (! spec.shapesRoom)
            continue;
        SCOPED_TRACE (spec.id);
        Scheduler live (BuildScheduler::Clock::wall);
        const auto p = static_cast<Param> (i);
        const auto moved = with (defaults(), p, spec.defaultValue == spec.minimum ? spec.maximum : spec.minimum);
        EXPECT_EQ (live.worker (moved, 0, 5.0), spec.isPosition ? Action::followMotion : Action::build);
    }
}

TEST (BuildScheduler, AMovementIsFollowedUntilItHasRestedThenBuilt)
{
    Scheduler live (BuildScheduler::Clock::wall);
    auto room = defaults();
    room = with (room, Param::sourceX, 3.1f);
    EXPECT_EQ (live.worker (room, 0, 1.0), Action::followMotion);
    room = with (room, Param::micY, 4.5f);
    EXPECT_EQ (live.worker (room, 0, 1.1), Action::followMotion);
    EXPECT_EQ (live.worker (room, 0, 1.299), Action::followMotion);
    EXPECT_EQ (live.worker (room, 0, 1.3), Action::build) << "0.2 s after the last move";
    EXPECT_EQ (live.worker (room, 0, 1.3), Action::nothing);
    EXPECT_EQ (live.jump.asked, 4);
}

TEST (BuildScheduler, AJumpOrAnotherChangeBuildsAtOnceAndTheJumpIsTakenOnlyWhereItDecides)
{
    Scheduler live (BuildScheduler::Clock::wall);
    live.jump.pending = true;
    // With another change or a request, the jump decides nothing and is left for later.
    const auto movedAndDamped = with (with (defaults(), Param::distance, 12.0f), Param::damping, 2.0f);
    EXPECT_EQ (live.worker (movedAndDamped, 0, 1.0), Action::build);
    EXPECT_EQ (live.worker (with (movedAndDamped, Param::distance, 13.0f), 1, 1.0), Action::build);
    EXPECT_EQ (live.jump.asked, 0);
    EXPECT_TRUE (live.jump.pending);
    // A position change alone: the jump makes it a change of room, and is taken.
    EXPECT_EQ (live.worker (with (movedAndDamped, Param::distance, 20.0f), 1, 1.5), Action::build);
    EXPECT_EQ (live.jump.asked, 1);
    EXPECT_FALSE (live.jump.pending);
    EXPECT_EQ (live.worker (with (movedAndDamped, Param::distance, 21.0f), 1, 1.5), Action::followMotion);
}

TEST (BuildScheduler, AKnobStillMovingIsBuiltAtMostOncePerSpacingAndARequestNeverWaits)
{
    // Damping every 50 ms: the first change at once, the next ones together once the
    // spacing from the last build's start is up, always at the latest value.
    constexpr double spacing = BuildScheduler::kLiveBuildSpacingSeconds;
    Scheduler live (BuildScheduler::Clock::wall);
    auto room = with (defaults(), Param::damping, 1.05f);
    EXPECT_EQ (live.worker (room, 0, 1.0), Action::build);
    int builds = 1;
    for (int step = 1; step <= 20; ++step)
    {
        const double t = 1.0 + 0.05 * step;
        room = with (room, Param::damping, 1.0f + 0.05f * static_cast<float> (step % 2));
        for (double look = t; look < t + 0.05; look += 0.004)
            builds += live.worker (room, 0, look) == Action::build ? 1 : 0;
    }
    EXPECT_EQ (builds, 5) << "a second of changes: once at its start, then every " << spacing << " s";
    // When the knob stops, its last value is built once the spacing is up.
    EXPECT_EQ (live.worker (room, 0, 2.3), Action::build);
    EXPECT_EQ (live.worker (room, 0, 2.4), Action::nothing);

    // Spaced further apart than that, every change is built at once.
    Scheduler slow (BuildScheduler::Clock::wall);
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ (slow.worker (with (defaults(), Param::damping, 1.1f + 0.1f * static_cast<float> (step)), 0,
                                1.0 + (spacing + 0.01) * step),
                   Action::build)
            << step;
    // A change right after a build waits; "IR vernieuwen" does not, and takes the change along.
    EXPECT_EQ (live.worker (with (room, Param::damping, 1.7f), 0, 2.41), Action::nothing);
    EXPECT_EQ (live.worker (with (room, Param::damping, 1.7f), 1, 2.42), Action::build);
    // Offline, the grid decides alone.
    Scheduler offline (BuildScheduler::Clock::audio);
    EXPECT_EQ (offline.block (with (defaults(), Param::damping, 1.5f), 0, 0), Action::build);
    EXPECT_EQ (offline.block (with (defaults(), Param::damping, 1.6f), 0, 4800), Action::build);
}

TEST (BuildScheduler, OfflineRoomChangesWaitForTheGridAndRequestsDoNot)
{
    struct Case
    {
        const char* what;
        double builtLengthSeconds;
        bool request;
        std::int64_t changeAt;
        std::int64_t expectedBuildAt;
    };
    // The grid: every 0.1 s (4800 samples), or every 5 % of a long room (6.4 s: 15360).
    const Case cases[] = {
        { "a change waits for the next grid point", 1.0, false, 1024, 5120 },
        { "a change at a grid point's block is built there", 1.0, false, 5120, 5120 },
        { "a long room's grid is coarser", 6.4, false, 1024, 15360 },
        { "a request is built at its block", 6.4, true, 1024, 1024 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Scheduler offline (BuildScheduler::Clock::audio);
        offline.s.published (c.builtLengthSeconds, Time::audio (0));
        std::int64_t builtAt = -1;
        for (std::int64_t sample = 0; sample < 20000 && builtAt < 0; sample += kBlock)
        {
            const bool changed = sample >= c.changeAt;
            const auto shape = changed && ! c.request ? with (defaults(), Param::damping, 2.0f) : defaults();
            const unsigned long requests = changed && c.request ? 1 : 0;
            if (offline.block (shape, requests, sample) == Action::build)
                builtAt = sample;
        }
        EXPECT_EQ (builtAt, c.expectedBuildAt);
    }
}

TEST (BuildScheduler, OfflineRestIsCountedInAudioTimeFromTheBouncesOwnStart)
{
    Scheduler offline (BuildScheduler::Clock::audio);
    // The first block builds where the automation starts, wherever the positions stood.
    auto room = with (defaults(), Param::sourceX, 5.0f);
    EXPECT_EQ (offline.block (room, 0, 0), Action::build);

    // Moved in the block at 1024: followed at the grid points until 0.2 s (9600 samples) of
    // audio time have passed, then built at the next grid point (14400: the block at 14848).
    room = with (room, Param::sourceX, 5.5f);
    std::int64_t builtAt = -1;
    for (std::int64_t sample = kBlock; sample < 30000 && builtAt < 0; sample += kBlock)
    {
        const auto action = offline.block (sample >= 1024 ? room : with (room, Param::sourceX, 5.0f), 0, sample);
        if (action == Action::build)
        {
            builtAt = sample;
        }
        else if (action == Action::followMotion)
        {
            EXPECT_LT (sample, 1024 + 9600);
        }
    }
    EXPECT_EQ (builtAt, 14848);
}

TEST (BuildScheduler, TheRoomThatPlaysIsMeasuredOnceItHasRestedASecond)
{
    Scheduler live (BuildScheduler::Clock::wall);
    const auto room = defaults();
    EXPECT_EQ (live.worker (room, 0, 10.0), Action::nothing) << "nothing built yet";
    live.s.published (1.0, wallAt (10.0));
    EXPECT_EQ (live.worker (room, 0, 10.999), Action::nothing);
    EXPECT_EQ (live.worker (room, 0, 11.0), Action::measure);
    EXPECT_EQ (live.worker (room, 0, 12.0), Action::measure) << "a measurement that gave way is tried again";
    live.s.measured();
    EXPECT_EQ (live.worker (room, 0, 13.0), Action::nothing);

    // A measurement gives way to whatever the next look would act on.
    live.s.published (1.0, wallAt (20.0));
    EXPECT_FALSE (live.s.workWaiting (room, 0));
    EXPECT_TRUE (live.s.workWaiting (room, 1));
    EXPECT_TRUE (live.s.workWaiting (with (room, Param::micX, 6.0f), 0));
    // An offline render never measures.
    EXPECT_NE (live.block (room, 0, 48000 * 30), Action::measure);
}

TEST (BuildScheduler, WhatTheBuildsKeptIsGivenBackOnceAfterALongRestAndTheMeasurement)
{
    const double rest = std::chrono::duration<double> (BuildScheduler::kReleaseAfterRest).count();
    Scheduler live (BuildScheduler::Clock::wall);
    const auto room = defaults();
    EXPECT_EQ (live.worker (room, 0, 100.0), Action::nothing) << "nothing built, nothing kept";
    live.s.published (1.0, wallAt (100.0));
    EXPECT_EQ (live.worker (room, 0, 100.0 + rest), Action::measure) << "the measurement first";
    live.s.measured();
    EXPECT_EQ (live.worker (room, 0, 100.0 + rest), Action::giveBack);
    EXPECT_EQ (live.worker (room, 0, 100.0 + 2.0 * rest), Action::nothing) << "once";

    // A pause shorter than that keeps it for the knob's next move.
    live.s.published (1.0, wallAt (200.0));
    live.s.measured();
    EXPECT_EQ (live.worker (room, 0, 200.0 + 0.5 * rest), Action::nothing);
    const auto damped = with (room, Param::damping, 1.5f);
    EXPECT_EQ (live.worker (damped, 0, 200.0 + 0.5 * rest), Action::build);
    live.s.published (1.0, wallAt (200.0 + 0.5 * rest));
    live.s.measured();
    EXPECT_EQ (live.worker (damped, 0, 200.0 + 1.4 * rest), Action::nothing);
    EXPECT_EQ (live.worker (damped, 0, 200.0 + 1.5 * rest), Action::giveBack);
    // Offline, never.
    Scheduler offline (BuildScheduler::Clock::audio);
    offline.s.published (1.0, Time::audio (0));
    EXPECT_NE (offline.block (room, 0, 48000 * 60), Action::giveBack);
}

TEST (BuildScheduler, TimesOnTheOtherClockDoNotCompare)
{
    // Built and moved in a bounce, then the host plays in real time: the wall clock's
    // nanoseconds are no audio samples.
    Scheduler s (BuildScheduler::Clock::audio);
    s.s.published (1.0, Time::audio (0));
    EXPECT_EQ (s.worker (defaults(), 0, 100.0), Action::nothing) << "the rest counts from the first look";
    EXPECT_EQ (s.worker (defaults(), 0, 101.0), Action::measure);

    const auto moved = with (defaults(), Param::micZ, 2.0f);
    EXPECT_EQ (s.block (moved, 0, kBlock), Action::followMotion);
    EXPECT_EQ (s.worker (moved, 0, 101.5), Action::build) << "not seen to move on the wall clock";
}
