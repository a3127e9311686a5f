#pragma once
// One component of the layout (the head or one FFT level, see PartitionLayout) with the
// response it plays and, during a change, the one it leaves: two slots. Each component
// changes on its own, as soon as it can give the new response's output without replaying
// past work (PartitionLayout::takeOverSample), and cross-fades by CrossfadeLaw from there.
// Audio thread only, after the engine has sized the buffers.

#include "ResponseRouting.h"
#include "nuvarel/AlignedAllocator.h"
#include "nuvarel/CrossfadeLaw.h"
#include "nuvarel/PublishedResponse.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace nuvarel
{
using AlignedFloats = std::vector<float, AlignedAllocator<float>>;

struct Component
{
    /** One path's working memory within a level. */
    struct PathBuffers
    {
        // The spectra being summed, by output block parity: zero except while a block's sum
        // is in progress (its inverse FFT clears what it has read), so that a response taking
        // a slot over finds them clear.
        std::array<AlignedFloats, 2> accRe, accIm;
        AlignedFloats out; // two blocks of output, by block parity
    };

    /** One response running in the component. */
    struct Slot
    {
        const PublishedResponse* published = nullptr;
        ResponseRouting routing;
        std::int64_t joinTick = 0;          // the first tick whose work it does
        std::int64_t finishTick = 0;        // the first tick at which it finishes a block
        std::vector<PathBuffers> paths;     // levels only
        std::vector<AlignedFloats> headRun; // the head only: this stretch's output per path

        const PreparedResponse& response() const noexcept { return *published->response; }
    };

    int level = -1; // -1: the head
    std::array<Slot, 2> slots;
    int current = 0;
    int fading = -1;
    std::int64_t fadeStart = 0; // the first sample with any of the new response
    float similarity = 1.0f;

    Slot& slot (int s) noexcept { return slots[static_cast<std::size_t> (s)]; }
    const Slot& slot (int s) const noexcept { return slots[static_cast<std::size_t> (s)]; }

    bool isRunning (int s) const noexcept { return slot (s).published != nullptr && (s == current || s == fading); }

    /** The slot heard alone, at a gain of exactly 1, over samples [now, now + count), or -1
        while a fade runs there. Before its fade starts a level is its old response alone:
        the new one's gain is 0 and its output not yet made, so it is left alone. */
    int soleSlot (std::int64_t now, int count) const noexcept
    {
        if (fading < 0)
            return current;
        return now + count <= fadeStart ? fading : -1;
    }

    /** The gains of the new and the old response over samples [now, now + count). */
    void fadeGains (std::int64_t now, int count, int crossfadeLength, float* fresh, float* old) const noexcept
    {
        const int length = crossfadeLength;
        for (int i = 0; i < count; ++i)
        {
            const auto into = now + i - fadeStart + 1;
            const float progress = length == 0 ? (into > 0 ? 1.0f : 0.0f)
                                               : static_cast<float> (std::clamp<std::int64_t> (into, 0, length))
                                                     / static_cast<float> (length);
            const auto law = CrossfadeLaw::at (progress, similarity);
            fresh[i] = law.fresh;
            old[i] = law.old;
        }
    }
};
} // namespace nuvarel
