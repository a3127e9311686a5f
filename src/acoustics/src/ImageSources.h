#pragma once
// Enumeration of the shoebox room's image sources, as the reflections that reach the
// microphone inside the response, grouped by arrival sample.

#include "brevalo/Room.h"
#include <cstdint>
#include <vector>

namespace brevalo::detail
{
/** Seconds per metre of path at 343 m/s; times fs it converts a path into samples. */
inline constexpr double kSecondsPerMetre = 0.0029154518950437317;

/** Every reflection that lands inside the response, ordered by arrival sample; those
    landing on the same sample keep the enumeration order i, j, k, px, (py, pz). */
struct Reflections
{
    std::vector<double> distance;     // metres from image to microphone
    std::vector<std::uint16_t> count; // reflection count |i| + |j| + |k| + px + py + pz
};

/** Collects the images of order up to `maxOrder` (indices -maxOrder..maxOrder on each
    axis, both parities), leaving out the direct path, images closer than 1 cm and those
    arriving at or after sample `arrivalEnds.size()` (the response length).

    `arrivalEnds` doubles as the bucket table of the sort, so that no extra buffer of the
    response's length is needed: on return arrivalEnds[n] holds the index one past the
    last reflection landing on sample n (a whole number stored as double).

    The reflections go into `out`, whose memory is reused.

    Throws std::length_error for an order whose reflection count does not fit 16 bits. */
void collectReflections (const Room& room, int maxOrder, std::vector<double>& arrivalEnds, Reflections& out);
} // namespace brevalo::detail
