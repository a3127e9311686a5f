#pragma once
// One image source of a shoebox room, known by its reflections rather than by where it
// stands, so the same reflection can be followed while the source or the microphone moves.

#include "RoomPlacement.h"

#include <array>
#include <cstdint>
#include <vector>

namespace nuvarel
{
struct EarlyPath
{
    /** Per axis (x, y, z) the image's coordinate is base + sign * source: an index i and a
        parity p give base 2 i extent (+ 2 extent when mirrored) and sign -1 when mirrored. */
    std::array<double, 3> base {};
    std::array<double, 3> sign {};
    std::uint16_t reflections = 0; // |i| + |j| + |k| + px + py + pz

    /** Metres from the image of `placement`'s source to its microphone. The extents are the
        path's own: a path belongs to one room shape. */
    double length (const RoomPlacement& placement) const noexcept;

    /** The `maxPaths` shortest reflections (not the direct sound, no image within 1 cm of
        the microphone, indices up to `maxOrder` on each axis as the builds take them) that
        are at most `maxLength` metres long, shortest first. */
    static std::vector<EarlyPath> shortest (const RoomPlacement& placement, int maxOrder, int maxPaths,
                                            double maxLength);
};
} // namespace nuvarel
