#include "LevelSchedule.h"
#include "PiecewiseRealFft.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvarel
{
namespace
{
// What keeps a large level's FFTs out of one host block: in every period layout the engine
// makes, each piece of an FFT sits on a tick of its own, in order, one FFT after the other,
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
        int pieces = 1;
        for (const int passPieces : { 1, PiecewiseRealFft::maxPassPieces })
            if (const int p = PiecewiseRealFft::piecesFor (passPieces);
                LevelSchedule::fitsPieces (layout.ticks, layout.lanes, layout.maxPaths, p))
                pieces = p;
        const LevelSchedule schedule (layout.ticks, layout.lanes, layout.maxPaths, pieces);
        const int ffts = layout.lanes + 2 * layout.maxPaths;
        std::vector<int> count (static_cast<std::size_t> (ffts), 0);
        int lastForward = -1, firstFinish = layout.ticks, previous = -1;
        for (int j = 0; j < layout.ticks; ++j)
        {
            int piecesHere = 0, bulks = 0;
            for (const auto* task = schedule.begin (j); task != schedule.end (j); ++task)
            {
                if (task->kind == LevelTask::bulk)
                {
                    ++bulks;
                    EXPECT_EQ (j, task->index);
                    continue;
                }
                const int fft = task->kind == LevelTask::forward ? task->index : layout.lanes + task->index;
                const int order = fft * pieces + task->piece;
                EXPECT_EQ (previous + 1, order) << "pieces in order, one FFT after the other";
                previous = order;
                ++count[static_cast<std::size_t> (fft)];
                ++piecesHere;
                if (task->kind == LevelTask::forward)
                    lastForward = j;
                else
                    firstFinish = std::min (firstFinish, j);
            }
            EXPECT_EQ (1, bulks) << j;
            if (pieces > 1)
            {
                EXPECT_LE (piecesHere, 1) << "tick " << j << " of " << layout.ticks;
            }
        }
        for (int fft = 0; fft < ffts; ++fft)
            EXPECT_EQ (pieces, count[static_cast<std::size_t> (fft)]) << fft;
        EXPECT_LT (lastForward, firstFinish);
        EXPECT_LT (lastForward, layout.ticks - 1);
    }
}
} // namespace
} // namespace nuvarel
