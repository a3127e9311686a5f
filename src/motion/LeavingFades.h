#pragma once
// While a newer response takes over from the one the moving reflections follow: how each
// component of the convolution (the head, each level) leaves the followed response, and the
// gain each followed reflection keeps for this call's samples: the old response's gain in the
// component that plays it, so no reflection is doubled or dropped in the hand-over.
//
// Threads: prepare() off the audio thread; the rest on the audio thread.

#include "nuvarel/ConvolutionEngine.h"

#include <cstdint>
#include <vector>

namespace nuvarel
{
class LeavingFades
{
public:
    static constexpr int kMaxComponents = 16;

    void prepare (int maximumBlockSize, int maxPaths);

    /** A new response is followed: nothing leaves yet; paths are assigned again. */
    void restart() noexcept;
    /** Path `index` (in the order the caller renders them) lies `builtDelay` samples into
        the response made for `layout`. */
    void assignPath (std::size_t index, double builtDelay, const PartitionLayout& layout) noexcept;

    /** After `engine` played this call's `numSamples`: works out each component's gains for
        them. True once every component holding a path has let the followed response (`tag`)
        go. */
    bool update (const ConvolutionEngine& engine, std::uint64_t tag, int numSamples) noexcept;

    /** Path `index`'s gain at this call's sample `i`, after update(). */
    double gain (std::size_t index, int i) const noexcept
    {
        return static_cast<double> (
            gains[static_cast<std::size_t> (pathComponent[index]) * static_cast<std::size_t> (maxBlock)
                  + static_cast<std::size_t> (i)]);
    }

private:
    enum class Leave
    {
        staying,
        fading,
        gone
    };
    struct ComponentLeave
    {
        Leave state = Leave::staying;
        std::int64_t fadeStart = 0;
        float similarity = 1.0f;
        bool holdsPath = false;
    };
    std::vector<ComponentLeave> leaves;
    std::vector<float> gains;       // [component][sample]
    std::vector<int> pathComponent; // per path
    int maxBlock = 1;
};
} // namespace nuvarel
