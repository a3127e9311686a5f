#include "PathTimeline.h"

#include <algorithm>

namespace nuvarel
{
void PathTimeline::prepare (int maxPaths, std::int64_t lagSamples)
{
    lag = std::max<std::int64_t> (1, lagSamples);
    stride = static_cast<std::size_t> (std::max (1, maxPaths)) * kValues;
    frames.assign (stride * kFrames, 0.0);
    current.assign (stride, 0.0);
    step.assign (stride, 0.0);
    active = 0;
    first = 0;
    count = 0;
    segmentEnd = std::numeric_limits<std::int64_t>::max();
}

void PathTimeline::start (int numPaths, const double* values, std::int64_t playhead) noexcept
{
    active = std::min (stride, static_cast<std::size_t> (std::max (0, numPaths)) * kValues);
    first = 0;
    count = 1;
    times[0] = playhead;
    std::copy (values, values + active, frame (0));
    std::copy (values, values + active, current.begin());
    std::fill (step.begin(), step.end(), 0.0);
    segmentEnd = std::numeric_limits<std::int64_t>::max();
}

double* PathTimeline::frameToFill (std::int64_t playAt, std::int64_t playhead) noexcept
{
    settle (playhead);
    pendingFrameTime = std::max (playAt, playhead + 1);
    if (count == 1)
    {
        // From rest: the movement starts now, not when the rest began.
        times[static_cast<std::size_t> (first % kFrames)] =
            std::max (times[static_cast<std::size_t> (first % kFrames)], playhead);
    }
    // Crowded (a value every few samples): the newest replaces the last one waiting, unless
    // that one is where the values are heading now.
    const std::int64_t spacing = lag / (kFrames - 2);
    const int last = first + count - 1;
    const bool replace =
        count == kFrames
        || (count > 2 && pendingFrameTime - times[static_cast<std::size_t> (last % kFrames)] < spacing);
    if (replace)
        --count;
    return frame (first + count);
}

void PathTimeline::commit (std::int64_t playhead) noexcept
{
    times[static_cast<std::size_t> ((first + count) % kFrames)] = pendingFrameTime;
    ++count;
    // Continue from the values at the playhead, so nothing steps.
    segmentEnd = std::min (segmentEnd, playhead);
}

void PathTimeline::settle (std::int64_t playhead) noexcept
{
    while (count >= 2 && times[static_cast<std::size_t> ((first + 1) % kFrames)] <= playhead)
    {
        // Kept within the ring: a position that keeps moving drops frames for days.
        first = (first + 1) % kFrames;
        --count;
    }
    if (count <= 0)
        return;
    const double* from = frame (first);
    if (count == 1)
    {
        std::copy (from, from + active, current.begin());
        std::fill (step.begin(), step.begin() + static_cast<std::ptrdiff_t> (active), 0.0);
        segmentEnd = std::numeric_limits<std::int64_t>::max();
        return;
    }
    const double* to = frame (first + 1);
    const auto t0 = times[static_cast<std::size_t> (first % kFrames)];
    const auto t1 = times[static_cast<std::size_t> ((first + 1) % kFrames)];
    const double span = static_cast<double> (t1 - t0);
    const double into = static_cast<double> (std::max<std::int64_t> (0, playhead - t0));
    for (std::size_t i = 0; i < active; ++i)
    {
        step[i] = (to[i] - from[i]) / span;
        current[i] = from[i] + step[i] * into;
    }
    segmentEnd = t1;
}
} // namespace nuvarel
