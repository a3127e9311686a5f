#pragma once
// Where each followed reflection is, over audio time: its length and its eight band gains.
// Positions arrive as frames, each with the sample at which it plays (MotionSchedule says
// when), and the values go in straight lines from frame to frame.
//
// Threads: prepare() off the audio thread; everything else on the audio thread.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace nuvarel
{
class PathTimeline
{
public:
    static constexpr int kValues = 9;  // per path: the length, then the eight band gains
    static constexpr int kFrames = 16; // frames waiting to be played, at most

    /** `lagSamples`: about how long after it is given a frame plays; frames given much closer
        together than that are thinned out. */
    void prepare (int maxPaths, std::int64_t lagSamples);

    /** Holds `numPaths` paths at `values` (numPaths x kValues) from `playhead` on. */
    void start (int numPaths, const double* values, std::int64_t playhead) noexcept;

    /** Room for a frame that plays at `playAt` (after the playhead and every frame given), for
        the caller to fill with numPaths x kValues values and then commit(). A frame soon after
        the one before replaces it when too many wait. */
    double* frameToFill (std::int64_t playAt, std::int64_t playhead) noexcept;
    void commit (std::int64_t playhead) noexcept;

    /** The values at `playhead`, called for every sample in order. */
    const double* next (std::int64_t playhead) noexcept
    {
        if (playhead >= segmentEnd)
            settle (playhead);
        else
            for (std::size_t i = 0; i < active; ++i)
                current[i] += step[i];
        return current.data();
    }

    /** Value `index` (path x kValues + value) where next() last left it. */
    double valueNow (std::size_t index) const noexcept { return current[index]; }

    /** True while no frame waits: the values stand still. */
    bool isHolding() const noexcept { return count == 1; }

private:
    double* frame (int index) noexcept { return frames.data() + static_cast<std::size_t> (index % kFrames) * stride; }
    /** Drops the frames `playhead` has passed and sets the values and steps for it. */
    void settle (std::int64_t playhead) noexcept;

    std::int64_t lag = 0;
    std::size_t stride = 0; // values per frame
    std::size_t active = 0; // values in use: numPaths x kValues
    std::vector<double> frames;
    std::array<std::int64_t, kFrames> times {};
    int first = 0; // the ring index of the oldest frame, 0 .. kFrames - 1
    int count = 0;
    std::int64_t pendingFrameTime = 0;
    std::vector<double> current, step;
    std::int64_t segmentEnd = std::numeric_limits<std::int64_t>::max();
};
} // namespace nuvarel
