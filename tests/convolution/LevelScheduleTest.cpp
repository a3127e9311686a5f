#include "LevelSchedule.h"
#include "PiecewiseRealFft.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvarel
{
namespace
{
// What keeps a large level's FFTs out of one host block: in every period layout the engine
// makes, each FFT's pieces sit on consecutive ticks of their own, no two FFTs share a tick,
// every forward is complete before the first finish begins, and every period's bulk has a
// share on each tick, the last one after the forwards.
TEST (LevelSchedule, EveryFftGetsTicksOfItsOwnInOrder)
{
    struct Layout
    {
        int ticks, lanes, maxPaths;
    };
    for (const auto& layout : { Layout { 64, 1, 1 }, Layout { 64, 2, 2 }, Layout { 64, 2, 4 }, Layout { 256, 2, 4 },
                                Layout { 1024, 2, 16 } })
    {
        const int pieces =
            LevelSchedule::fitsPieces (layout.ticks, layout.lanes, layout.maxPaths, PiecewiseRealFft::pieces)
                ? PiecewiseRealFft::pieces
                : 1;
        const LevelSchedule schedule (layout.ticks, layout.lanes, layout.maxPaths, pieces);
        const int ffts = layout.lanes + 2 * layout.maxPaths;
        std::vector<int> first (static_cast<std::size_t> (ffts), -1), count (static_cast<std::size_t> (ffts), 0);
        int lastForward = -1, firstFinish = layout.ticks;
        for (int j = 0; j < layout.ticks; ++j)
        {
            int fftsHere = 0, bulks = 0, owner = -1;
            for (const auto* task = schedule.begin (j); task != schedule.end (j); ++task)
            {
                if (task->kind == LevelTask::bulk)
                {
                    ++bulks;
                    EXPECT_EQ (j, task->index);
                    continue;
                }
                const int fft = task->kind == LevelTask::forward ? task->index : layout.lanes + task->index;
                auto& start = first[static_cast<std::size_t> (fft)];
                if (start < 0)
                    start = j;
                EXPECT_EQ (j - start, task->piece) << "pieces on consecutive ticks";
                ++count[static_cast<std::size_t> (fft)];
                if (owner != fft)
                    ++fftsHere, owner = fft;
                if (task->kind == LevelTask::forward)
                    lastForward = j;
                else
                    firstFinish = std::min (firstFinish, j);
            }
            EXPECT_EQ (1, bulks) << j;
            if (pieces > 1)
                EXPECT_LE (fftsHere, 1) << "tick " << j << " of " << layout.ticks;
        }
        for (int fft = 0; fft < ffts; ++fft)
            EXPECT_EQ (pieces, count[static_cast<std::size_t> (fft)]) << fft;
        EXPECT_LT (lastForward, firstFinish);
        EXPECT_LT (lastForward, layout.ticks - 1);
    }
}
} // namespace
} // namespace nuvarel
