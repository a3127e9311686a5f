// How a response is laid out for the convolution: which partitions it keeps.
#include "nuvarel/PreparedResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace nuvarel::test
{
namespace
{
// Partitions are dropped when their taps together stay below float resolution of the
// peak; a long partition of individually faint taps that add up is kept.
TEST (PreparedResponse, DropsOnlyPartitionsThatCannotBeHeard)
{
    const PartitionLayout layout (100'000);
    const auto countKept = [&layout] (const std::vector<float>& h)
    {
        const float* channels[] = { h.data() };
        const PreparedResponse response (layout, channels, 1, static_cast<int> (h.size()));
        std::size_t kept = 0;
        for (std::size_t l = 0; l < layout.levels().size(); ++l)
            kept += response.partitions (0, static_cast<int> (l)).size();
        return kept;
    };

    std::vector<float> zeroTail (100'000, 0.0f);
    zeroTail[0] = 1.0f;
    zeroTail[63] = 0.5f;
    EXPECT_EQ (0u, countKept (zeroTail));

    auto denormalTail = zeroTail;
    for (std::size_t i = 5000; i < 6000; ++i)
        denormalTail[i] = 1.0e-39f;
    EXPECT_EQ (0u, countKept (denormalTail));

    // A whole largest partition of taps of 2^-25: each under 2^-24, together far above.
    auto faintTail = zeroTail;
    const auto& level = layout.levels().back();
    for (int i = 0; i < level.partition; ++i)
        faintTail[static_cast<std::size_t> (level.offset() + i)] = std::ldexp (1.0f, -25);
    EXPECT_EQ (1u, countKept (faintTail));
}
} // namespace
} // namespace nuvarel::test
