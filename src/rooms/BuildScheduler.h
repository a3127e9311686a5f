#pragma once
// When the plug-in builds a room, lets the audio thread follow a moving source or
// microphone instead, or measures the room that plays. It runs on one clock: audio time in
// an offline render, so that two bounces build at the same samples whatever the wall clock
// says, and wall-clock time in real time.
//
// Threads: none of its own. Its owner calls it from one thread at a time (under the build
// lock); never from the real-time audio thread.

#include "ParameterTable.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace nuvarel
{
class BuildScheduler
{
public:
    /** Offline, room changes are built at most once per this much audio time, at the first
        block that starts at or after each point of a grid counted from the start: as
        real-time playback coalesces changes, and the same for every bounce. */
    static constexpr double kOfflineBuildGridSeconds = 0.1;
    /** ... or, for a long room, once per this share of its length: a room that rings for
        seconds changes no faster than it can be heard to (Concert Hall with its tail: every
        0.32 s), and a bounce with its knobs automated stays many times faster than real time. */
    static constexpr double kOfflineBuildGridShareOfLength = 0.05;
    /** In real time, while changes keep arriving (a knob turned by hand, automation), a room
        is built at most once per this long, counted from the start of the last build: the
        first change after a pause is built at once, and a later one waits at most this long,
        so its whole room still plays within 0.3 s (a dense room builds in some 20-40 ms and
        the audio thread takes it within a block). The builds in between would be heard for
        a fraction of a second each and cost a core. Requests (a restore, "IR vernieuwen")
        never wait. */
    static constexpr double kLiveBuildSpacingSeconds = 0.2;
    /** A source or microphone that has not moved for this long is at rest: the room is built
        where it now stands (until then its earliest reflections follow it on the audio
        thread and the rest of the room stays as built). */
    static constexpr double kRestSeconds = 0.2;
    /** The room-acoustic figures are measured once the room has rested this long since its
        last build: a measurement takes the worker seconds at high rates, and one beside
        every step of an automated knob would compete with the audio thread for the machine's
        memory while it cross-fades, for figures nobody can read mid-sweep. Longer than the
        slowest part of a room takes to come in (three of the largest partitions and the
        fade, 0.53 s at every rate), when the audio thread runs two rooms and streams the
        most: at 0.5 s a knob moved about twice a second at 192 kHz had a measurement start
        and be abandoned beside each build, and calls during it read up to 0.43 block. */
    static constexpr std::chrono::milliseconds kMeasureAfterRest { 1000 };

    /** What keeps a knob's rebuilds cheap (the tails' filtered noise, the engines' buffers:
        up to some 200 MB for the dense room at 48 kHz) is given back once the room has
        rested this long since its last build: a knob moved again after a pause of a few
        seconds still finds it, an instance left alone does not hold it. */
    static constexpr std::chrono::milliseconds kReleaseAfterRest { 10000 };

    /** The values of the rows that shape the room (PluginParameters::roomShape()). */
    using Shape = std::array<float, kNumParameters>;

    enum class Clock
    {
        audio, // samples since the render started
        wall   // nanoseconds of the steady clock
    };

    struct Time
    {
        Clock clock;
        std::int64_t ticks;

        static Time audio (std::int64_t samples) noexcept { return { Clock::audio, samples }; }
        static Time wallNow() noexcept;
    };

    /** Who looks: the worker in real time, or an offline render at the start of a block. */
    enum class Look
    {
        worker,
        offlineBlock
    };

    enum class Action
    {
        nothing,
        measure,      // measure the room that plays, then tell measured()
        followMotion, // the audio thread follows the movement: build nothing yet
        build,        // build and publish the room now, then tell published()
        giveBack      // give back what the builds kept for the next one
    };

    /** `built`: the room the owner starts with, as if it had been built. */
    explicit BuildScheduler (const Shape& built) noexcept;

    /** A new start (prepareToPlay) on `clock`: `shape` with `requests` served is being built
        now at `sampleRate`, with its positions at rest; an offline render's grid starts
        again at its first sample. */
    void restart (const Shape& shape, unsigned long requests, double sampleRate, Clock clock) noexcept;

    /** What to do now that the room is `shape` and `requests` builds were asked for.
        `takeJump` tells, and forgets, whether the audio thread saw a position move too fast
        to be a movement; it is asked only when a change of position alone could be followed.
        On `build` the shape and the requests count as served: whatever arrives during the
        build asks for exactly one more. */
    Action next (Look look, const Shape& shape, unsigned long requests, Time now,
                 const std::function<bool()>& takeJump);

    /** The spacing of live builds (kLiveBuildSpacingSeconds unless set); 0 builds every
        change at once, as the plug-in once did (a benchmark's figure for comparison). */
    void setLiveBuildSpacing (double seconds) noexcept { liveSpacingSeconds = seconds; }

    /** A build ran to completion and its room of `lengthSeconds` plays; `now` when it ended. */
    void published (double lengthSeconds, Time now) noexcept;

    /** The room that plays was measured. */
    void measured() noexcept { unmeasured = false; }

    /** Whether something arrived that `next` would build or follow: a measurement gives way. */
    bool workWaiting (const Shape& shape, unsigned long requests) const noexcept;

private:
    /** Whether a change of `shape` from the built one is a movement to follow for now:
        positions only, at a plausible speed, not at rest yet. */
    bool followsMotion (const Shape& shape, Time now, const std::function<bool()>& takeJump);
    /** Notes where the positions of `shape` stand at `now`, and when they last moved. */
    void notePositions (const Shape& shape, Time now) noexcept;
    /** Offline: whether a block starting at `sample` is at or past the next grid point. */
    bool atOfflineGridPoint (std::int64_t sample) noexcept;
    bool measureDue (Time now) noexcept;
    bool giveBackDue (Time now) noexcept;
    std::int64_t ticksIn (std::chrono::duration<double> span, Clock clock) const noexcept;

    double sampleRate = 0.0;
    Shape builtShape;
    unsigned long servedRequests = 0;

    // The positions last seen, and when (on the clock of `positionClock`) they last moved.
    Shape positions {};
    Clock positionClock = Clock::wall;
    std::optional<std::int64_t> movedAt;

    std::int64_t nextGridSample = 0;
    double builtLengthSeconds = 0.0;

    Time builtAt { Clock::wall, 0 };
    std::optional<std::int64_t> liveBuildStarted; // wall clock: when the last build began
    double liveSpacingSeconds = kLiveBuildSpacingSeconds;
    bool unmeasured = false;
    bool keptSinceBuild = false; // a build ran since the builds' memory was last given back
};
} // namespace nuvarel
