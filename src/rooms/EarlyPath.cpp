#include "EarlyPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace nuvarel
{
double EarlyPath::length (const RoomPlacement& p) const noexcept
{
    const double dx = base[0] + sign[0] * p.sourceX - p.micX;
    const double dy = base[1] + sign[1] * p.sourceY - p.micY;
    const double dz = base[2] + sign[2] * p.sourceZ - p.micZ;
    return std::sqrt (dx * dx + dy * dy + dz * dz);
}

std::vector<EarlyPath> EarlyPath::shortest (const RoomPlacement& placement, int maxOrder, int maxPaths,
                                            double maxLength)
{
    struct Candidate
    {
        double length;
        EarlyPath path;
    };
    std::vector<Candidate> found;
    if (maxPaths <= 0 || maxOrder < 0)
        return {};

    const std::array<double, 3> extent { placement.length, placement.width, placement.height };
    // An axis index whose nearest image is already too far cannot take part.
    const auto axisReach = [&] (int axis)
    {
        const double e = extent[static_cast<std::size_t> (axis)];
        return e > 0.0 ? std::min (maxOrder, static_cast<int> (std::ceil (maxLength / (2.0 * e))) + 1) : 0;
    };
    const int reach[3] = { axisReach (0), axisReach (1), axisReach (2) };

    for (int i = -reach[0]; i <= reach[0]; ++i)
        for (int j = -reach[1]; j <= reach[1]; ++j)
            for (int k = -reach[2]; k <= reach[2]; ++k)
                for (int parity = 0; parity < 8; ++parity)
                {
                    const int index[3] = { i, j, k };
                    const int mirrored[3] = { parity >> 2, (parity >> 1) & 1, parity & 1 };
                    EarlyPath path;
                    int count = 0;
                    for (std::size_t a = 0; a < 3; ++a)
                    {
                        path.base[a] = 2.0 * index[a] * extent[a] + (mirrored[a] ? 2.0 * extent[a] : 0.0);
                        path.sign[a] = mirrored[a] ? -1.0 : 1.0;
                        count += std::abs (index[a]) + mirrored[a];
                    }
                    if (count == 0)
                        continue; // the direct sound: the dry signal's part
                    path.reflections = static_cast<std::uint16_t> (count);
                    const double length = path.length (placement);
                    if (length < 0.01 || length > maxLength)
                        continue;
                    found.push_back ({ length, path });
                }

    // Only the kept ones and the first beyond them need their order (the shortest path alone
    // is asked for among every image of the order, thousands of them in a large room).
    auto keep = std::min (found.size(), static_cast<std::size_t> (maxPaths));
    const auto ordered = found.begin() + static_cast<std::ptrdiff_t> (std::min (found.size(), keep + 1));
    std::partial_sort (found.begin(), ordered, found.end(),
                       [] (const Candidate& a, const Candidate& b) { return a.length < b.length; });
    // Reflections of the same length (mirror images across the source-microphone line) come
    // as a group: a cut through one would move some and leave the others.
    const auto sameLength = [] (double a, double b) { return b - a <= 1e-9 * b; };
    if (keep < found.size())
        while (keep > 1 && sameLength (found[keep - 1].length, found[keep].length))
            --keep;
    std::vector<EarlyPath> paths;
    paths.reserve (keep);
    for (std::size_t n = 0; n < keep; ++n)
        paths.push_back (found[n].path);
    return paths;
}
} // namespace nuvarel
