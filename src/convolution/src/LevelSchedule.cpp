#include "LevelSchedule.h"

#include <cstdint>

namespace nuvarel
{
bool LevelSchedule::fitsPieces (int ticksPerPeriod, int lanes, int maxPaths, int pieces) noexcept
{
    return ticksPerPeriod >= pieces * (lanes + 2 * maxPaths);
}

LevelSchedule::LevelSchedule (int ticksPerPeriod, int lanes, int maxPaths, int piecesPerFft)
{
    const int slots = ticksPerPeriod;
    // The FFTs in order, the lanes' forwards, then both responses' finishes, each in its
    // pieces: piece i of all of them sits in slot floor ((2i + 1) * slots / (2 * count)).
    // Evenly spread, so a host block of a few ticks holds one piece; centred, so that no
    // level's FFT falls on the period edge that every smaller level shares.
    const int ffts = lanes + 2 * maxPaths;
    const auto count = static_cast<std::int64_t> (ffts) * piecesPerFft;
    const auto slotOf = [&] (std::int64_t i) { return static_cast<int> ((2 * i + 1) * slots / (2 * count)); };

    slotBegin.assign (static_cast<std::size_t> (slots + 1), 0);
    std::int64_t next = 0;
    for (int j = 0; j < slots; ++j)
    {
        slotBegin[static_cast<std::size_t> (j)] = static_cast<int> (tasks.size());
        for (; next < count && slotOf (next) == j; ++next)
        {
            const auto fft = static_cast<int> (next / piecesPerFft);
            const auto piece = static_cast<int> (next % piecesPerFft);
            if (fft < lanes)
                lastForwardSlot = j;
            tasks.push_back (fft < lanes ? LevelTask { LevelTask::forward, fft, piece }
                                         : LevelTask { LevelTask::finish, fft - lanes, piece });
        }
        tasks.push_back ({ LevelTask::bulk, j, 0 });
    }
    slotBegin[static_cast<std::size_t> (slots)] = static_cast<int> (tasks.size());
}
} // namespace nuvarel
