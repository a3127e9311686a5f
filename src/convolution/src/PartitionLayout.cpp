/*
 * Splits a response longer than the head into levels of uniform partitions of growing size. It
 * also tells when component c joins, finishes its first block and takes over the output. Component
 * c > 0 runs level c - 1, whose period is its partition measured in head ticks.
 */
#include "nuvarel/PartitionLayout.h"

#include <cmath>
#include <stdexcept>

namespace nuvarel
{
namespace
{
// Ceiling division: covering 128 to 1000 with partitions of 256 needs (872 + 255) / 256 = 4.
int partitionsToCover (int from, int to, int partition) { return (to - from + partition - 1) / partition; }
} // namespace

int PartitionLayout::maxPartitionFor (double sampleRate) noexcept
{
    constexpr int at48kHz = 8192;
    // A zero, negative or NaN rate keeps 8192.
    if (! (sampleRate > 0.0))
        return at48kHz;
    // The partition doubles once per octave above 48 kHz, up to 2^18, and halves once per octave
    // below while it exceeds 4 * headLength. So 96 kHz gives 16384, while 44.1 kHz rounds to 0
    // octaves and keeps 8192.
    const auto octaves = static_cast<int> (std::lround (std::log2 (sampleRate / 48000.0)));
    int n = at48kHz;
    for (int i = 0; i < octaves && n < (1 << 18); ++i)
        n *= 2;
    for (int i = 0; i > octaves && n > 4 * headLength; --i)
        n /= 2;
    return n;
}

PartitionLayout::PartitionLayout (int maxResponseLength, int maxPartition)
    : maxLength (maxResponseLength)
{
    if (maxResponseLength < 1)
        throw std::invalid_argument ("maxResponseLength must be at least 1");
    if (maxPartition < headLength || (maxPartition & (maxPartition - 1)) != 0)
        throw std::invalid_argument ("maxPartition must be a power of two, at least headLength");

    if (maxLength <= headLength)
        return;

    Level level { headLength, 1, 0 };
    for (;;)
    {
        // The partition quadruples while the result fits under the maximum and doubles otherwise:
        // with maxPartition 8192, a level of 4096 grows only to 8192.
        const int next = level.partition * 4 <= maxPartition ? level.partition * 4 : level.partition * 2;
        // The last level covers up to maxLength; every other level stops at 2 * next.
        if (next > maxPartition || maxLength <= 2 * next)
        {
            level.partitions = partitionsToCover (level.offset(), maxLength, level.partition);
            levelList.push_back (level);
            return;
        }
        level.partitions = partitionsToCover (level.offset(), 2 * next, level.partition);
        levelList.push_back (level);
        level = { next, 2, 0 };
    }
}

std::int64_t PartitionLayout::joinTick (int c, std::int64_t now) const noexcept
{
    const std::int64_t nextTick = now / headLength + 1; // the tick at `now` itself has run
    if (c == 0)
        return nextTick;
    const std::int64_t ticksPerPeriod = levelList[static_cast<std::size_t> (c - 1)].partition / headLength;
    // Rounds up to the next period start: with 16 ticks per period, tick 37 becomes 48.
    return (nextTick + ticksPerPeriod - 1) / ticksPerPeriod * ticksPerPeriod;
}

std::int64_t PartitionLayout::finishTick (int c, std::int64_t now) const noexcept
{
    if (c == 0)
        return joinTick (c, now);
    return joinTick (c, now) + levelList[static_cast<std::size_t> (c - 1)].partition / headLength;
}

std::int64_t PartitionLayout::takeOverSample (int c, std::int64_t now) const noexcept
{
    if (c == 0)
        return now;
    const auto& level = levelList[static_cast<std::size_t> (c - 1)];
    // With headLength 64 and partition 1024, now 2000 gives next tick 32, join tick 32, finish
    // tick 48 and period 3.
    const std::int64_t period = finishTick (c, now) * headLength / level.partition;
    // That period completes input block period - 1 and finishes the output block
    // firstPartition further on; the period before summed its older partitions.
    return (period - 1 + level.firstPartition) * level.partition;
}

bool PartitionLayout::operator== (const PartitionLayout& other) const noexcept
{
    if (maxLength != other.maxLength || levelList.size() != other.levelList.size())
        return false;
    for (std::size_t i = 0; i < levelList.size(); ++i)
        if (levelList[i].partition != other.levelList[i].partition
            || levelList[i].firstPartition != other.levelList[i].firstPartition
            || levelList[i].partitions != other.levelList[i].partitions)
            return false;
    return true;
}
} // namespace nuvarel
