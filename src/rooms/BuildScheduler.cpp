#include "BuildScheduler.h"
#include "RoomGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nuvarel
{
namespace
{
// Bitwise: a value that does not compare equal to itself must not rebuild forever.
bool sameBits (const float& a, const float& b) noexcept { return std::memcmp (&a, &b, sizeof (float)) == 0; }

bool sameBits (const BuildScheduler::Shape& a, const BuildScheduler::Shape& b) noexcept
{
    return std::memcmp (a.data(), b.data(), sizeof (a)) == 0;
}

BuildScheduler::Shape positionsOf (const BuildScheduler::Shape& shape) noexcept
{
    BuildScheduler::Shape p {};
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (kParameterTable[i].isPosition)
            p[i] = shape[i];
    return p;
}
} // namespace

BuildScheduler::Time BuildScheduler::Time::wallNow() noexcept
{
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return { Clock::wall, std::chrono::duration_cast<std::chrono::nanoseconds> (sinceEpoch).count() };
}

BuildScheduler::BuildScheduler (const Shape& built) noexcept
    : builtShape (built),
      positions (positionsOf (built))
{
}

void BuildScheduler::restart (const Shape& shape, unsigned long requests, double rate, Clock clock) noexcept
{
    sampleRate = rate;
    builtShape = shape;
    servedRequests = requests;
    positions = positionsOf (shape);
    positionClock = clock;
    movedAt.reset();
    nextGridSample = 0;
    liveBuildStarted.reset();
}

BuildScheduler::Action BuildScheduler::next (Look look, const Shape& shape, unsigned long requests, Time now,
                                             const std::function<bool()>& takeJump)
{
    // Offline, positions are watched at every block and room changes taken at grid points
    // only; a request (a restore, "IR vernieuwen") is built at the block it arrived before.
    bool roomChangesCount = true;
    if (look == Look::offlineBlock)
    {
        notePositions (shape, now);
        roomChangesCount = atOfflineGridPoint (now.ticks);
    }
    const bool changed = roomChangesCount && ! sameBits (shape, builtShape);
    if (! changed && requests == servedRequests)
    {
        if (look != Look::worker)
            return Action::nothing;
        if (measureDue (now))
            return Action::measure;
        return giveBackDue (now) ? Action::giveBack : Action::nothing;
    }
    if (changed && requests == servedRequests && followsMotion (shape, now, takeJump))
        return Action::followMotion;
    if (look == Look::worker && now.clock == Clock::wall)
    {
        if (requests == servedRequests && liveBuildStarted
            && now.ticks - *liveBuildStarted < ticksIn (std::chrono::duration<double> (liveSpacingSeconds), now.clock))
            return Action::nothing; // a knob still moving: its latest value is built when the spacing is up
        liveBuildStarted = now.ticks;
    }
    builtShape = shape;
    servedRequests = requests;
    return Action::build;
}

bool BuildScheduler::followsMotion (const Shape& shape, Time now, const std::function<bool()>& takeJump)
{
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (! kParameterTable[i].isPosition && ! sameBits (shape[i], builtShape[i]))
            return false; // another room
    if (shape[indexOf (Param::listener)] >= 0.5f)
        return false; // a head's ears are rebuilt: the moving reflections are a microphone's
    if (takeJump())
        return false; // too fast to be a movement: a change of room
    // A bounce's first block builds the room its automation starts with, wherever the
    // positions stood before: the bounce then depends on nothing but its own automation.
    if (now.clock == Clock::audio && now.ticks == 0)
        return false;
    notePositions (shape, now);
    return movedAt && now.ticks - *movedAt < ticksIn (std::chrono::duration<double> (kRestSeconds), now.clock);
}

void BuildScheduler::notePositions (const Shape& shape, Time now) noexcept
{
    const auto seen = positionsOf (shape);
    if (now.clock != positionClock)
    {
        // Times on another clock do not compare: nothing has been seen to move on this one.
        positionClock = now.clock;
        positions = seen;
        movedAt.reset();
        return;
    }
    if (sameBits (seen, positions))
        return;
    positions = seen;
    movedAt = now.ticks;
}

bool BuildScheduler::atOfflineGridPoint (std::int64_t sample) noexcept
{
    if (sample < nextGridSample)
        return false;
    const auto step = std::max (kOfflineBuildGridSeconds, kOfflineBuildGridShareOfLength * builtLengthSeconds);
    const auto gridSamples = std::max<std::int64_t> (1, std::llround (step * sampleRate));
    nextGridSample = (sample / gridSamples + 1) * gridSamples;
    return true;
}

void BuildScheduler::published (double lengthSeconds, Time now) noexcept
{
    builtLengthSeconds = lengthSeconds;
    builtAt = now;
    unmeasured = true;
    keptSinceBuild = true;
}

bool BuildScheduler::giveBackDue (Time now) noexcept
{
    // After the measurement (which counts its rest from the same build, on the same clock).
    if (! keptSinceBuild || unmeasured || now.clock != builtAt.clock
        || now.ticks - builtAt.ticks < ticksIn (kReleaseAfterRest, now.clock))
        return false;
    keptSinceBuild = false;
    return true;
}

bool BuildScheduler::measureDue (Time now) noexcept
{
    if (! unmeasured)
        return false;
    if (now.clock != builtAt.clock)
    {
        // Built on the other clock: the rest counts from the first look on this one.
        builtAt = now;
        return false;
    }
    return now.ticks - builtAt.ticks >= ticksIn (kMeasureAfterRest, now.clock);
}

bool BuildScheduler::workWaiting (const Shape& shape, unsigned long requests) const noexcept
{
    return requests != servedRequests || ! sameBits (shape, builtShape);
}

std::int64_t BuildScheduler::ticksIn (std::chrono::duration<double> span, Clock clock) const noexcept
{
    if (clock == Clock::wall)
        return std::chrono::duration_cast<std::chrono::nanoseconds> (span).count();
    return static_cast<std::int64_t> (span.count() * (sampleRate > 0.0 ? sampleRate : kFallbackSampleRate));
}
} // namespace nuvarel
