#pragma once
// When each new position of a moving source or microphone plays. A controller (an OSC
// sender, a drag, automation) sends positions at its own rate, and the audio thread sees each
// at the start of the first block after it was sent: with blocks that do not divide the
// controller's period the values arrive at uneven times, or several in one block. Played at
// the times they were seen, a steady movement would speed up and slow down from one value to
// the next, a frequency modulation of every moving reflection.
//
// So the times come from the values' own rhythm instead: a position plays after the one
// before by the distance between them times the movement's pace in samples per metre, a
// least-squares fit of the times seen against the distance travelled over the last second.
// Equal steps play at equal times whatever the blocks. A slow pull keeps each position about
// `lag` after it was seen, so a change of speed is followed within a fraction of a second
// and the playback neither runs out of positions nor falls far behind them.
//
// Threads: prepare() off the audio thread; the rest on the audio thread.

#include <cstdint>

namespace nuvarel
{
class MotionSchedule
{
public:
    /** The shortest lag after which a position plays: a sender must give one at least this
        often for a steady speed from the start; a slower one lengthens it. */
    static constexpr double kMinLagSeconds = 0.03;
    /** The longest: the reflections never follow a position later than this. */
    static constexpr double kMaxLagSeconds = 0.15;
    /** How long the pace is remembered: a change of speed takes about this long to be taken up
        by the pace, and the lag's pull covers the difference meanwhile. */
    static constexpr double kMemorySeconds = 1.0;

    void prepare (double sampleRate, int maximumBlockSize) noexcept;

    /** The movement is over (the positions rest or jumped): the next position starts anew. */
    void restart() noexcept { updates = 0; }

    /** The sample at which a position `travelled` metres from the last one plays, seen in the
        call that starts at `seenAt`; `holding`: every position given so far has been played. */
    std::int64_t playTime (std::int64_t seenAt, double travelled, bool holding) noexcept;

    /** The lag aimed at now, in samples. */
    double lag() const noexcept { return targetLag; }

private:
    double rate = 48000.0;
    double minLag = 1440.0, maxLag = 7200.0, memory = 48000.0;
    double blockAllowance = 0.0; // the longest wait for a value to be seen: one block

    int updates = 0; // positions in this movement
    std::int64_t lastSeen = 0;
    double lastPlay = 0.0;  // when the last position plays
    double interval = 0.0;  // the mean time between positions seen, in samples
    double targetLag = 0.0; // samples
    // The least-squares fit of time seen against distance travelled, each point weighed by
    // how recent it is, kept about the newest point so that its sums stay small.
    double weight = 0.0, sumS = 0.0, sumSS = 0.0, sumT = 0.0, sumST = 0.0;
};
} // namespace nuvarel
