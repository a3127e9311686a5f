#include "LevelSchedule.h"

#include <algorithm>
#include <cstdint>

namespace nuvarel
{
LevelSchedule::LevelSchedule (int ticksPerPeriod, int lanes, int paths, int partitions)
{
    const int slots = ticksPerPeriod;
    const bool ownTicks = slots > lanes + paths;
    chunkCount = ownTicks ? slots - lanes - paths : partitions;

    std::vector<int> slotOf;
    for (int lane = 0; lane < lanes; ++lane)
    {
        tasks.push_back ({ LevelTask::forward, lane, 0 });
        slotOf.push_back (lane);
    }
    for (int chunk = 0; chunk < chunkCount; ++chunk)
        for (int path = 0; path < paths; ++path)
        {
            tasks.push_back ({ LevelTask::multiply, path, chunk });
            slotOf.push_back (lanes + chunk);
        }
    for (int path = 0; path < paths; ++path)
    {
        tasks.push_back ({ LevelTask::inverse, path, 0 });
        slotOf.push_back (slots - paths + path);
    }

    const auto count = static_cast<std::int64_t> (tasks.size());
    if (! ownTicks) // task i in slot floor ((2i + 1) * slots / (2 * count)): centred, in order
        for (std::int64_t i = 0; i < count; ++i)
            slotOf[static_cast<std::size_t> (i)] = static_cast<int> ((2 * i + 1) * slots / (2 * count));

    slotBegin.assign (static_cast<std::size_t> (slots + 1), static_cast<int> (count));
    for (auto i = count - 1; i >= 0; --i)
        slotBegin[static_cast<std::size_t> (slotOf[static_cast<std::size_t> (i)])] = static_cast<int> (i);
    for (int j = slots - 1; j >= 0; --j)
        slotBegin[static_cast<std::size_t> (j)] =
            std::min (slotBegin[static_cast<std::size_t> (j)], slotBegin[static_cast<std::size_t> (j + 1)]);
}
} // namespace nuvarel
