#pragma once
// When one uniform level does its work within its period of ticks. The level runs as a
// two-period pipeline: in period P it sums the older partitions of the output block after
// next (bulk: one even share of them per tick, oldest input first) and finishes the next
// block (its newest partition, then the inverse FFT). So the forward FFTs and the inverse
// FFTs need not wait for the period's edges: each FFT gets a tick of its own, spread evenly
// and centred over the period, so that a host block holds as few as it can, and a second
// response running during a change finishes its blocks at ticks of its own. The only order
// kept is forward, then the finishes that read its block; within a tick, forward FFTs come
// first, then finishes, then the bulk share. Where the period has room, each FFT is done in
// pieces (PiecewiseRealFft), each piece on a tick of its own, one FFT after the other.

#include <vector>

namespace nuvarel
{
struct LevelTask
{
    enum Kind : unsigned char
    {
        forward, // index: lane
        finish,  // index: slot * maxPaths + path
        bulk     // index: the share of the bulk (the tick's slot in the period)
    };
    Kind kind;
    int index;
    int piece = 0; // forward and finish: which piece of the FFT
};

class LevelSchedule
{
public:
    LevelSchedule() = default;
    /** `maxPaths`: the paths one response can have; finishes are laid out for two responses.
        Each FFT is done in `piecesPerFft` pieces on ticks of their own where the period has
        room for them (fitsPieces); with 1, whole. */
    LevelSchedule (int ticksPerPeriod, int lanes, int maxPaths, int piecesPerFft = 1);

    /** Whether a period of `ticksPerPeriod` ticks has a tick for every piece of every FFT. */
    static bool fitsPieces (int ticksPerPeriod, int lanes, int maxPaths, int pieces) noexcept;

    /** Tasks of tick slot j (0 .. ticksPerPeriod - 1) of every period. */
    const LevelTask* begin (int j) const noexcept { return tasks.data() + slotBegin[static_cast<std::size_t> (j)]; }
    const LevelTask* end (int j) const noexcept { return tasks.data() + slotBegin[static_cast<std::size_t> (j + 1)]; }

    /** The slot whose forward FFT piece completes the period's newest input spectra: bulk
        work that reads them may start in that slot's bulk share, not before. */
    int forwardsDoneIn() const noexcept { return lastForwardSlot; }

private:
    std::vector<LevelTask> tasks;
    std::vector<int> slotBegin; // tasks of tick slot j: [slotBegin[j], slotBegin[j + 1])
    int lastForwardSlot = 0;
};
} // namespace nuvarel
