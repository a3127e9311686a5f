#include "ImageSources.h"
#include "BandLanes.h"
#include "LargeBuffers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace brevalo::detail
{
namespace
{
/** Squared offsets along one axis from the microphone to the images of index
    -order..order: [index + order][parity], parity 1 being the mirrored source. */
std::vector<std::array<double, 2>> squaredAxisOffsets (int order, double extent, double source, double mic)
{
    std::vector<std::array<double, 2>> offsets;
    offsets.reserve (static_cast<std::size_t> (2 * order + 1));
    for (int i = -order; i <= order; ++i)
    {
        const double direct = 2.0 * i * extent - mic + source;
        const double mirrored = 2.0 * i * extent - mic + (2.0 * extent - source);
        offsets.push_back ({ direct * direct, mirrored * mirrored });
    }
    return offsets;
}

double nearer (const std::array<double, 2>& pair) { return std::min (pair[0], pair[1]); }

/** Calls visit(sample, distance, count) for every reflection that lands inside the
    response, in the order i, j, k, px, (py, pz). */
template <typename Visit>
BREVALO_ALWAYS_INLINE void forEachReflection (const Room& room, int maxOrder, std::size_t length, Visit&& visit)
{
    const double samplesPerMetre = room.sampleRate * kSecondsPerMetre;
    const double end = static_cast<double> (length);

    // A row of images can be passed over when even its nearest possible member lands
    // well beyond the response (partial sums of squared offsets bound the distance from
    // below); the margin keeps rounding from ever dropping a reflection that counts.
    const auto surelyTooLate = [&] (double squaredDistance)
    { return std::sqrt (squaredDistance) * samplesPerMetre * (1.0 - 1e-9) >= end; };

    const auto xs = squaredAxisOffsets (maxOrder, room.length, room.sourceX, room.micX);
    const auto ys = squaredAxisOffsets (maxOrder, room.width, room.sourceY, room.micY);
    const auto zs = squaredAxisOffsets (maxOrder, room.height, room.sourceZ, room.micZ);

    for (int i = -maxOrder; i <= maxOrder; ++i)
    {
        const auto& x = xs[static_cast<std::size_t> (i + maxOrder)];
        if (surelyTooLate (nearer (x)))
            continue;

        for (int j = -maxOrder; j <= maxOrder; ++j)
        {
            const auto& y = ys[static_cast<std::size_t> (j + maxOrder)];
            if (surelyTooLate (nearer (x) + nearer (y)))
                continue;

            // The eight parities (px, py, pz) of a cell side by side, lane 4 px + 2 py + pz:
            // dx^2 + dy^2 first, then dz^2, added in that order.
            Lanes xy;
            for (int p = 0; p < 8; ++p)
                xy[p] = x[p >> 2] + y[(p >> 1) & 1];
            const int ij = std::abs (i) + std::abs (j);

            for (int k = -maxOrder; k <= maxOrder; ++k)
            {
                const auto& z = zs[static_cast<std::size_t> (k + maxOrder)];
                if (surelyTooLate (nearer (x) + nearer (y) + nearer (z)))
                    continue;

                Lanes distance;
                const Lanes squared = xy + Lanes { z[0], z[1], z[0], z[1], z[0], z[1], z[0], z[1] };
                for (int p = 0; p < 8; ++p)
                    distance[p] = std::sqrt (squared[p]);
                const Lanes position = distance * samplesPerMetre + 0.5; // nearest sample, halves up

                const int ijk = ij + std::abs (k);
                for (int p = 0; p < 8; ++p)
                {
                    const int count = ijk + (p >> 2) + ((p >> 1) & 1) + (p & 1);
                    // Compared before converting, so far or non-finite paths never reach the cast.
                    if (distance[p] < 0.01 || ! (position[p] < end) || count == 0)
                        continue; // too close, too late, or the direct sound (the dry signal's part)
                    visit (static_cast<std::size_t> (position[p]), distance[p], count);
                }
            }
        }
    }
}

// The two sweeps of the counting sort below, each compiled for wider vectors too (the
// eight parities of an image cell take their square roots side by side).
BREVALO_LANE_CLONES void countPerSample (const Room& room, int maxOrder, std::vector<double>& counts)
{
    forEachReflection (room, maxOrder, counts.size(), [&] (std::size_t n, double, int) { counts[n] += 1.0; });
}

BREVALO_LANE_CLONES void placeInOrder (const Room& room, int maxOrder, std::vector<double>& nextSlot, Reflections& out)
{
    forEachReflection (room, maxOrder, nextSlot.size(),
                       [&] (std::size_t n, double distance, int count)
                       {
                           const auto index = static_cast<std::size_t> (nextSlot[n]);
                           nextSlot[n] += 1.0;
                           out.distance[index] = distance;
                           out.count[index] = static_cast<std::uint16_t> (count);
                       });
}
} // namespace

void collectReflections (const Room& room, int maxOrder, std::vector<double>& arrivalEnds, Reflections& out)
{
    constexpr int kMaxOrder = (std::numeric_limits<std::uint16_t>::max() - 3) / 3;
    if (maxOrder > kMaxOrder)
        throw std::length_error ("image order too high");

    out.distance.clear();
    out.count.clear();
    if (maxOrder < 0 || arrivalEnds.empty())
        return;

    // Counting sort on the arrival sample: count per sample, turn the counts into each
    // sample's first index, then place every reflection after those that came before it.
    std::fill (arrivalEnds.begin(), arrivalEnds.end(), 0.0);
    countPerSample (room, maxOrder, arrivalEnds);

    double total = 0.0;
    for (auto& slot : arrivalEnds)
    {
        const double here = slot;
        slot = total;
        total += here;
    }

    const auto size = static_cast<std::size_t> (total);
    resizeLarge (out.distance, size);
    resizeLarge (out.count, size);
    placeInOrder (room, maxOrder, arrivalEnds, out);
    // Each slot has now moved past its own sample's reflections: the ends.
}
} // namespace brevalo::detail
