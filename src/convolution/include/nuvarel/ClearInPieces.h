#pragma once
// Memory silenced a piece at a time. Clearing a convolution's history touches megabytes (15 MB
// at 192 kHz); done in one audio call it takes several blocks' time, so a bypassed plug-in,
// whose wet output nobody hears meanwhile, clears it over the calls that follow.
//
// Threads: add() and clear() off the audio thread, while nothing clears; start() and
// clearSome() on the audio thread.

#include <algorithm>
#include <cstddef>
#include <vector>

namespace nuvarel
{
class ClearInPieces
{
public:
    /** Forgets every region (off the audio thread). */
    void clear() noexcept
    {
        regions.clear();
        region = 0;
        offset = 0;
    }

    /** One more region to silence; it must stay where it is until clear(). */
    void add (float* data, std::size_t count)
    {
        regions.push_back ({ data, count });
        region = regions.size(); // nothing to do until start()
    }

    /** Every region is to be silenced again, from the first. */
    void start() noexcept
    {
        region = 0;
        offset = 0;
    }

    bool done() const noexcept { return region >= regions.size(); }

    /** Clears up to `maxFloats` more; true once every region is silent. */
    bool clearSome (std::size_t maxFloats) noexcept
    {
        while (region < regions.size() && maxFloats > 0)
        {
            const auto& r = regions[region];
            const auto count = std::min (maxFloats, r.count - offset);
            std::fill (r.data + offset, r.data + offset + count, 0.0f);
            offset += count;
            maxFloats -= count;
            if (offset == r.count)
            {
                ++region;
                offset = 0;
            }
        }
        return done();
    }

private:
    struct Region
    {
        float* data;
        std::size_t count;
    };
    std::vector<Region> regions;
    std::size_t region = 0;
    std::size_t offset = 0;
};
} // namespace nuvarel
