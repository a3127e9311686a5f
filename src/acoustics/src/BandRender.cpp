#include "BandRender.h"
#include "SectionLanes.h"

#include <cmath>
#include <cstring>

namespace brevalo::detail
{
namespace
{
template <int NumSections>
BREVALO_ALWAYS_INLINE double renderWith (const Reflections& reflections, const BandRenderSetup& setup,
                                         std::vector<double>& buffer)
{
    SectionLanes first (setup, 0);
    SectionLanes second (setup, 1);

    Lanes airExponent {};
    for (std::size_t b = 0; b < kLanes; ++b)
        airExponent[b] = -setup.airPerMetre[b];

    const double* distances = reflections.distance.data();
    const std::uint16_t* counts = reflections.count.data();
    const std::size_t total = reflections.distance.size();
    const auto* gains = setup.gainByCount.data();
    double* out = buffer.data();
    const std::size_t length = buffer.size();

    // Each reflection's contribution to every band, (1 - a)^c * exp(-m d) * (1/d), worked
    // out a block at a time ahead of the sample loop: the exponentials then run back to
    // back, clear of the filters' chain of dependencies and of the branches on how many
    // reflections land on a sample.
    constexpr std::size_t kBlock = 128;
    Lanes contribution[kBlock];
    std::size_t blockBegin = 0, blockEnd = 0;

    std::size_t next = 0;
    for (std::size_t n = 0; n < length; ++n)
    {
        // The reflections landing on this sample, summed per band in list order.
        const auto end = static_cast<std::size_t> (out[n]);
        Lanes x {};
        for (; next < end; ++next)
        {
            if (next == blockEnd)
            {
                blockBegin = next;
                blockEnd = next + kBlock < total ? next + kBlock : total;
                for (std::size_t i = blockBegin; i < blockEnd; ++i)
                {
                    const double d = distances[i];
                    Lanes gain;
                    std::memcpy (&gain, gains[counts[i]].data(), sizeof gain);
                    contribution[i - blockBegin] = gain * expLanes (airExponent * d) * (1.0 / d);
                }
            }
            x = x + contribution[next - blockBegin];
        }

        Lanes y = first.process (x);
        if constexpr (NumSections == 2)
            y = second.process (y);

        double sum = 0.0;
        for (std::size_t b = 0; b < kLanes; ++b)
            sum += y[b];
        out[n] = sum;
    }
    return largestMagnitude (out, length);
}

BREVALO_LANE_CLONES double renderFourthOrder (const Reflections& r, const BandRenderSetup& s,
                                              std::vector<double>& buffer)
{
    return renderWith<2> (r, s, buffer);
}

BREVALO_LANE_CLONES double renderSecondOrder (const Reflections& r, const BandRenderSetup& s,
                                              std::vector<double>& buffer)
{
    return renderWith<1> (r, s, buffer);
}
} // namespace

double renderBands (const Reflections& reflections, const BandRenderSetup& setup, std::vector<double>& buffer)
{
    return setup.numSections == 1 ? renderSecondOrder (reflections, setup, buffer)
                                  : renderFourthOrder (reflections, setup, buffer);
}
} // namespace brevalo::detail
