#include "nuvarel/PartitionLayout.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nuvarel
{
namespace
{
// The levels tile the response from the head on without gap, each later level leaves
// itself one period of slack, and partitions grow fourfold up to the largest.
TEST (PartitionLayout, LevelsTileTheResponseWithSlackForSpreadWork)
{
    for (int maxLength : { 1, 64, 65, 512, 513, 8192, 8193, 960'000, 3'840'000 })
        for (int maxPartition : { 64, 1024, 4096, 16384 })
        {
            const PartitionLayout layout (maxLength, maxPartition);
            int covered = PartitionLayout::headLength;
            int previous = 0;
            for (const auto& level : layout.levels())
            {
                EXPECT_EQ (covered, level.offset());
                EXPECT_LE (level.partition, maxPartition);
                EXPECT_TRUE (previous == 0 ? level.firstPartition == 1 : level.firstPartition == 2);
                EXPECT_TRUE (previous == 0 || level.partition == 4 * previous);
                EXPECT_GE (level.partitions, 1);
                covered = level.end();
                previous = level.partition;
            }
            EXPECT_GE (covered, maxLength) << maxLength << " / " << maxPartition;
            if (! layout.levels().empty())
            {
                EXPECT_LT (covered - previous, maxLength) << "a last partition beyond the longest response";
            }
        }
}

TEST (PartitionLayout, RejectsLengthsAndPartitionsItCannotRun)
{
    EXPECT_THROW (PartitionLayout (0), std::invalid_argument);
    EXPECT_THROW (PartitionLayout (1000, 128), std::invalid_argument);
    EXPECT_THROW (PartitionLayout (1000, 32), std::invalid_argument);
}
} // namespace
} // namespace nuvarel
