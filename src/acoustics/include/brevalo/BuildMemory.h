#pragma once
// The memory one build works in, kept for the next build.

#include <cstddef>
#include <memory>

namespace brevalo
{
namespace detail
{
struct BuildScratch;
}

/** The working buffers of an Engine's builds (the sorted reflections, the late tail's
    measurement), kept from one build to the next. A room rebuilt as a knob turns then
    works in the pages the last build already touched instead of mapping fresh ones:
    under virtualisation, faulting in a small room's memory costs more than its arithmetic.
    A copy starts empty. One build at a time: an engine is not shared between threads. */
class BuildMemory
{
public:
    BuildMemory();
    ~BuildMemory();
    BuildMemory (const BuildMemory&);
    BuildMemory& operator= (const BuildMemory&);
    BuildMemory (BuildMemory&&) noexcept;
    BuildMemory& operator= (BuildMemory&&) noexcept;

    /** The buffers, made on first use. */
    detail::BuildScratch& scratch();

    /** Bytes the buffers hold (their capacity), the late tail's filtered noise included. */
    std::size_t bytes() const;

    /** Bytes of the late tail's filtered noise: it depends only on the sample rate, the
        octaves that sound and the seed, so a room rebuilt as its knobs move mixes it again
        instead of filtering it anew (most of a long tail's build). */
    std::size_t tailNoiseBytes() const;

    /** Gives all of it back. */
    void release();

private:
    std::unique_ptr<detail::BuildScratch> buffers;
};
} // namespace brevalo
