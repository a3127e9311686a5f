#include "LevelSchedule.h"

#include <cstdint>

namespace nuvarel
{
LevelSchedule::LevelSchedule (int ticksPerPeriod, int lanes, int maxPaths)
{
    const int slots = ticksPerPeriod;
    // The FFTs in order: the lanes' forwards, then both responses' finishes. FFT i sits in
    // slot floor ((2i + 1) * slots / (2 * count)): centred, so that no level's FFT falls on
    // the period edge that every smaller level shares.
    const int ffts = lanes + 2 * maxPaths;
    const auto slotOfFft = [&] (int i) {
        return static_cast<int> ((2 * static_cast<std::int64_t> (i) + 1) * slots
                                 / (2 * static_cast<std::int64_t> (ffts)));
    };

    slotBegin.assign (static_cast<std::size_t> (slots + 1), 0);
    int fft = 0;
    for (int j = 0; j < slots; ++j)
    {
        slotBegin[static_cast<std::size_t> (j)] = static_cast<int> (tasks.size());
        for (; fft < ffts && slotOfFft (fft) == j; ++fft)
            tasks.push_back (fft < lanes ? LevelTask { LevelTask::forward, fft }
                                         : LevelTask { LevelTask::finish, fft - lanes });
        tasks.push_back ({ LevelTask::bulk, j });
    }
    slotBegin[static_cast<std::size_t> (slots)] = static_cast<int> (tasks.size());
}
} // namespace nuvarel
