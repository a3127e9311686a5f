#include "LevelSchedule.h"

#include <cstdint>

namespace nuvarel
{
bool LevelSchedule::fitsPieces (int ticksPerPeriod, int lanes, int maxPaths, int pieces) noexcept
{
    // The FFTs' first ticks are at least (ticks - pieces + 1) / ffts apart (see below).
    const int ffts = lanes + 2 * maxPaths;
    return ticksPerPeriod - pieces + 1 >= pieces * ffts;
}

LevelSchedule::LevelSchedule (int ticksPerPeriod, int lanes, int maxPaths, int piecesPerFft)
{
    const int slots = ticksPerPeriod;
    const int pieces = piecesPerFft;
    // The FFTs in order: the lanes' forwards, then both responses' finishes. FFT i starts in
    // slot floor ((2i + 1) * room / (2 * count)), room = slots - pieces + 1: centred, so
    // that no level's FFT falls on the period edge that every smaller level shares, and its
    // last piece still within the period.
    const int ffts = lanes + 2 * maxPaths;
    const auto room = static_cast<std::int64_t> (slots - pieces + 1);
    const auto startOf = [&] (int i) {
        return static_cast<int> ((2 * static_cast<std::int64_t> (i) + 1) * room
                                 / (2 * static_cast<std::int64_t> (ffts)));
    };

    slotBegin.assign (static_cast<std::size_t> (slots + 1), 0);
    for (int j = 0; j < slots; ++j)
    {
        slotBegin[static_cast<std::size_t> (j)] = static_cast<int> (tasks.size());
        for (int fft = 0; fft < ffts; ++fft)
        {
            const int piece = j - startOf (fft);
            if (piece < 0 || piece >= pieces)
                continue;
            tasks.push_back (fft < lanes ? LevelTask { LevelTask::forward, fft, piece }
                                         : LevelTask { LevelTask::finish, fft - lanes, piece });
        }
        tasks.push_back ({ LevelTask::bulk, j, 0 });
    }
    slotBegin[static_cast<std::size_t> (slots)] = static_cast<int> (tasks.size());
}
} // namespace nuvarel
