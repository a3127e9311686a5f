#include "nuvarel/PartitionLayout.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace nuvarel
{
namespace
{
// The levels tile the response from the head on without gap, each later level leaves
// itself one period of slack, and partitions grow fourfold up to the largest (the last step
// twofold where the largest is not a power of four times the head).
TEST (PartitionLayout, LevelsTileTheResponseWithSlackForSpreadWork)
{
    for (int maxLength : { 1, 64, 65, 512, 513, 8192, 8193, 960'000, 3'840'000 })
        for (int maxPartition : { 64, 128, 1024, 4096, 8192, 16384 })
        {
            const PartitionLayout layout (maxLength, maxPartition);
            int covered = PartitionLayout::headLength;
            int previous = 0;
            for (const auto& level : layout.levels())
            {
                EXPECT_EQ (covered, level.offset());
                EXPECT_LE (level.partition, maxPartition);
                EXPECT_TRUE (previous == 0 ? level.firstPartition == 1 : level.firstPartition == 2);
                EXPECT_TRUE (previous == 0 || level.partition == 4 * previous
                             || (level.partition == 2 * previous && level.partition == maxPartition));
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
    EXPECT_THROW (PartitionLayout (1000, 96), std::invalid_argument);
    EXPECT_THROW (PartitionLayout (1000, 32), std::invalid_argument);
}

// The largest partition grows with the rate, faster above 48 kHz, where the largest level's
// memory traffic would otherwise double the cost with each octave.
TEST (PartitionLayout, LargestPartitionFollowsTheSampleRate)
{
    const struct
    {
        double rate;
        int partition;
    } cases[] = { { 22050.0, 4096 },  { 44100.0, 8192 },   { 48000.0, 8192 },   { 88200.0, 16384 },
                  { 96000.0, 16384 }, { 176400.0, 32768 }, { 192000.0, 32768 }, { 0.0, 8192 } };
    for (const auto& c : cases)
        EXPECT_EQ (c.partition, PartitionLayout::maxPartitionFor (c.rate)) << c.rate;
}

// A component takes over at the first output block its own pipeline of work makes: the head
// at once, a level within three of its partitions, never before `now`: it sums the older
// partitions of its first block in the period it joins and finishes the block in the next.
TEST (PartitionLayout, ComponentsTakeOverWithinThreePartitions)
{
    const PartitionLayout layout (960'000, 4096);
    for (std::int64_t now : { 64, 100, 4095, 4096, 4097, 123'456 })
    {
        EXPECT_EQ (now, layout.takeOverSample (0, now));
        for (int c = 1; c < layout.numComponents(); ++c)
        {
            const auto n = layout.levels()[static_cast<std::size_t> (c - 1)].partition;
            const auto at = layout.takeOverSample (c, now);
            EXPECT_GE (at, now) << c;
            EXPECT_LE (at, now + 3 * n) << c;
            EXPECT_EQ (0, at % n) << c;
            EXPECT_GT (layout.joinTick (c, now) * PartitionLayout::headLength, now) << c;
            EXPECT_EQ (layout.joinTick (c, now) + n / PartitionLayout::headLength, layout.finishTick (c, now)) << c;
        }
    }
}
} // namespace
} // namespace nuvarel
