#include "nuvarel/ResponseHandover.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvarel
{
namespace
{
std::unique_ptr<const PreparedResponse> responseOfLength (int length)
{
    static const PartitionLayout layout (100);
    const std::vector<float> h (static_cast<std::size_t> (length), 0.25f);
    const float* channels[] = { h.data() };
    return std::make_unique<PreparedResponse> (layout, channels, 1, length);
}

TEST (ResponseHandover, TheNewestPublishedResponseWins)
{
    ResponseHandover handover;
    EXPECT_EQ (nullptr, handover.take());
    handover.publish (responseOfLength (10));
    handover.publish (responseOfLength (20)); // the first, never taken, is freed here
    const auto* taken = handover.take();
    ASSERT_NE (nullptr, taken);
    EXPECT_EQ (20, taken->length());
    EXPECT_EQ (nullptr, handover.take());
    EXPECT_TRUE (handover.retire (taken));
}

// The audio side never frees: when the worker has not collected, retire() says so and
// the caller keeps the response until there is room.
TEST (ResponseHandover, RetiringWaitsForTheWorkerToCollect)
{
    ResponseHandover handover;
    std::vector<const PreparedResponse*> taken;
    for (unsigned i = 0; i <= ResponseHandover::retiredCapacity; ++i)
    {
        handover.publish (responseOfLength (1));
        taken.push_back (handover.take());
    }
    handover.collectRetired();
    for (unsigned i = 0; i < ResponseHandover::retiredCapacity; ++i)
        EXPECT_TRUE (handover.retire (taken[i]));
    EXPECT_FALSE (handover.retire (taken.back()));
    handover.collectRetired();
    EXPECT_TRUE (handover.retire (taken.back()));
}
} // namespace
} // namespace nuvarel
