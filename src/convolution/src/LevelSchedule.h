#pragma once
// When one uniform level does its work within its period of ticks. Each forward and
// inverse FFT gets a tick of its own (the lanes' forward FFTs first, the paths' inverse
// FFTs last) and the multiply-adds share the ticks between them evenly, one chunk per tick.
// A level with too few ticks for that spreads all its tasks evenly in order; the level
// that runs every tick does everything at once.

#include <vector>

namespace nuvarel
{
struct LevelTask
{
    enum Kind : unsigned char
    {
        forward,
        multiply,
        inverse
    };
    Kind kind;
    int index; // lane for forward, path for multiply and inverse
    int chunk; // multiply: which share of the path's partitions
};

class LevelSchedule
{
public:
    LevelSchedule() = default;
    LevelSchedule (int ticksPerPeriod, int lanes, int paths, int partitions);

    int chunks() const noexcept { return chunkCount; }

    /** Tasks of tick slot j (0 .. ticksPerPeriod - 1) of every period. */
    const LevelTask* begin (int j) const noexcept { return tasks.data() + slotBegin[static_cast<std::size_t> (j)]; }
    const LevelTask* end (int j) const noexcept { return tasks.data() + slotBegin[static_cast<std::size_t> (j + 1)]; }

private:
    int chunkCount = 0;
    std::vector<LevelTask> tasks;
    std::vector<int> slotBegin; // tasks of tick slot j: [slotBegin[j], slotBegin[j + 1])
};
} // namespace nuvarel
