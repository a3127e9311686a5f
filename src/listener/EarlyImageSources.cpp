/*
 * Enumerates a box room's image sources up to an index order on each axis and keeps those arriving
 * before a sample limit. For each index on an axis, axisOffsets gives the microphone-to-image
 * offset of the plain and the mirrored image. The nested loops combine x, y and z indices and
 * prune a branch once even its nearest image lies beyond the distance reachable in `end` samples.
 * For each of the eight parity choices, the innermost loop computes the distance, the arrival
 * sample and the reflection count.
 */
#include "EarlyImageSources.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace nuvarel
{
namespace
{
constexpr double kSecondsPerMetre = 0.0029154518950437317; // the engine's 1 / 343 m/s

/** Offsets along one axis from the microphone to the images of index -order..order,
    [index + order][parity], parity 1 the mirrored source: the engine's two images per index. */
std::vector<std::array<double, 2>> axisOffsets (int order, double extent, double source, double mic)
{
    std::vector<std::array<double, 2>> offsets;
    for (int i = -order; i <= order; ++i)
        offsets.push_back ({ 2.0 * i * extent - mic + source, 2.0 * i * extent - mic + (2.0 * extent - source) });
    return offsets;
}
} // namespace

std::vector<DirectedReflection> earlyImageSources (const brevalo::Room& room, int maxOrder, std::size_t end)
{
    std::vector<DirectedReflection> out;
    if (maxOrder < 0 || end == 0)
        return out;
    const double samplesPerMetre = room.sampleRate * kSecondsPerMetre;
    const double last = static_cast<double> (end);
    // At 48 kHz there are about 139.94 samples per metre, so end = 4800 reaches about 34.3 m. The
    // tiny margin keeps a boundary image from being pruned by rounding.
    const double reach = last / samplesPerMetre + 1e-6; // metres
    const auto xs = axisOffsets (maxOrder, room.length, room.sourceX, room.micX);
    const auto ys = axisOffsets (maxOrder, room.width, room.sourceY, room.micY);
    const auto zs = axisOffsets (maxOrder, room.height, room.sourceZ, room.micZ);
    // The smaller squared offset of the two parities is a lower bound for any image at that index,
    // which makes the pruning below exact rather than lossy.
    const auto nearer = [] (const std::array<double, 2>& a) { return std::min (a[0] * a[0], a[1] * a[1]); };

    for (int i = -maxOrder; i <= maxOrder; ++i)
    {
        const auto& x = xs[static_cast<std::size_t> (i + maxOrder)];
        // If the nearest possible x offset alone exceeds reach, no y or z choice can bring an
        // image back in range.
        if (std::sqrt (nearer (x)) > reach)
            continue;
        for (int j = -maxOrder; j <= maxOrder; ++j)
        {
            const auto& y = ys[static_cast<std::size_t> (j + maxOrder)];
            if (std::sqrt (nearer (x) + nearer (y)) > reach)
                continue;
            for (int k = -maxOrder; k <= maxOrder; ++k)
            {
                const auto& z = zs[static_cast<std::size_t> (k + maxOrder)];
                if (std::sqrt (nearer (x) + nearer (y) + nearer (z)) > reach)
                    continue;
                // The bits of p choose the parity per axis: bit 2 for x, bit 1 for y, bit 0 for z.
                for (int p = 0; p < 8; ++p)
                {
                    const double dx = x[static_cast<std::size_t> (p >> 2)];
                    const double dy = y[static_cast<std::size_t> ((p >> 1) & 1)];
                    const double dz = z[static_cast<std::size_t> (p & 1)];
                    const double xy = dx * dx + dy * dy;
                    const double distance = std::sqrt (xy + dz * dz);
                    // Adding 0.5 and then truncating rounds to the nearest sample. At 48 kHz, 10 m
                    // gives 1399.4 + 0.5 = 1399.9, which lands on sample 1399.
                    const double position = distance * samplesPerMetre + 0.5;
                    // For example, i = 1, j = k = 0 with p = 4 (mirrored in x) gives count 2.
                    const int count = std::abs (i) + std::abs (j) + std::abs (k) + (p >> 2) + ((p >> 1) & 1) + (p & 1);
                    // Count 0 occurs only for i = j = k = 0 and p = 0, which is the direct sound.
                    // The negated comparison also drops NaN positions.
                    if (distance < 0.01 || ! (position < last) || count == 0)
                        continue;
                    out.push_back ({ static_cast<std::size_t> (position), distance, static_cast<std::uint16_t> (count),
                                     dx, dy, dz });
                }
            }
        }
    }
    // Stable, so equal arrivals keep their enumeration order.
    std::stable_sort (out.begin(), out.end(),
                      [] (const DirectedReflection& a, const DirectedReflection& b) { return a.arrival < b.arrival; });
    return out;
}
} // namespace nuvarel
