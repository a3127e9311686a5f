/*
 * Keeps a build's scratch buffers between builds: scratch() creates them on first use, bytes()
 * reports their reserved capacity, and release() frees them.
 */
#include "brevalo/BuildMemory.h"
#include "BuildScratch.h"

namespace brevalo
{
BuildMemory::BuildMemory() = default;
BuildMemory::~BuildMemory() = default;
// A copy starts with no buffers; scratch() makes fresh ones when they are first asked for.
BuildMemory::BuildMemory (const BuildMemory&) {}
// Assignment leaves this object's own buffers in place.
BuildMemory& BuildMemory::operator= (const BuildMemory&) { return *this; }
BuildMemory::BuildMemory (BuildMemory&&) noexcept = default;
BuildMemory& BuildMemory::operator= (BuildMemory&&) noexcept = default;

detail::BuildScratch& BuildMemory::scratch()
{
    if (! buffers)
        buffers = std::make_unique<detail::BuildScratch>();
    return *buffers;
}

std::size_t BuildMemory::bytes() const
{
    if (! buffers)
        return 0;
    const auto& b = *buffers;
    // Capacities rather than sizes, so memory kept from a longer earlier build still counts.
    return b.reflections.distance.capacity() * sizeof (double) + b.reflections.count.capacity() * sizeof (std::uint16_t)
           + b.tailBands.capacity() * sizeof (double) + b.kept.capacity() * sizeof (double) + b.tailNoise.bytes();
}

std::size_t BuildMemory::tailNoiseBytes() const { return buffers ? buffers->tailNoise.bytes() : 0; }

void BuildMemory::release() { buffers.reset(); }
} // namespace brevalo
