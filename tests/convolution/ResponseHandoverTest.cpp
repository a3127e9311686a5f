/*
 * Tests the handover of prepared responses between a publishing side and a taking side. publish()
 * returns any earlier response that was never taken. take() yields the newest response once, then
 * null. retire() accepts taken responses until retiredCapacity of them wait for popRetired(), and
 * then refuses until one is popped.
 */
#include "nuvarel/ResponseHandover.h"

#include <gtest/gtest.h>

#include <vector>

namespace nuvarel
{
namespace
{
std::unique_ptr<const PublishedResponse> responseOfLength (int length)
{
    // Static, so every response built here is prepared against the same layout.
    static const PartitionLayout layout (100);
    const std::vector<float> h (static_cast<std::size_t> (length), 0.25f);
    const float* channels[] = { h.data() };
    auto published = std::make_unique<PublishedResponse>();
    published->response = std::make_unique<PreparedResponse> (layout, channels, 1, length);
    return published;
}

TEST (ResponseHandover, TheNewestPublishedResponseWins)
{
    ResponseHandover handover;
    EXPECT_EQ (nullptr, handover.take());
    EXPECT_EQ (nullptr, handover.publish (responseOfLength (10)));
    const auto replaced = handover.publish (responseOfLength (20)); // the first, never taken, comes back
    ASSERT_NE (nullptr, replaced);
    EXPECT_EQ (10, replaced->response->length());
    const auto* taken = handover.take();
    ASSERT_NE (nullptr, taken);
    EXPECT_EQ (20, taken->response->length());
    EXPECT_EQ (nullptr, handover.take());
    EXPECT_TRUE (handover.retire (taken));
}

// The audio side never frees: when the worker has not collected, retire() says so and
// the caller keeps the response until there is room.
TEST (ResponseHandover, RetiringWaitsForTheWorkerToCollect)
{
    ResponseHandover handover;
    std::vector<const PublishedResponse*> taken;
    // Runs retiredCapacity + 1 times, which is one response more than the retired queue holds, so
    // the last retire() below has no room.
    for (unsigned i = 0; i <= ResponseHandover::retiredCapacity; ++i)
    {
        handover.publish (responseOfLength (1));
        taken.push_back (handover.take());
    }
    for (unsigned i = 0; i < ResponseHandover::retiredCapacity; ++i)
        EXPECT_TRUE (handover.retire (taken[i]));
    EXPECT_FALSE (handover.retire (taken.back()));
    // Popping one retired response frees exactly one slot, and the response that was held back now
    // fits.
    EXPECT_NE (nullptr, handover.popRetired());
    EXPECT_TRUE (handover.retire (taken.back()));
    // Empties the retired queue before the handover goes out of scope.
    while (handover.popRetired() != nullptr)
    {
    }
}
} // namespace
} // namespace nuvarel
