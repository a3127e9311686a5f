#include "nuvarel/PartitionLayout.h"

#include <stdexcept>

namespace nuvarel
{
namespace
{
int partitionsToCover (int from, int to, int partition) { return (to - from + partition - 1) / partition; }
} // namespace

PartitionLayout::PartitionLayout (int maxResponseLength, int maxPartition)
    : maxLength (maxResponseLength)
{
    if (maxResponseLength < 1)
        throw std::invalid_argument ("maxResponseLength must be at least 1");
    bool validPartition = maxPartition >= headLength;
    for (int n = headLength; n < maxPartition; n *= 4)
        validPartition = validPartition && n * 4 <= maxPartition;
    if (! validPartition)
        throw std::invalid_argument ("maxPartition must be headLength times a power of four");

    if (maxLength <= headLength)
        return;

    Level level { headLength, 1, 0 };
    for (;;)
    {
        const int next = level.partition * 4;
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
