#pragma once
// The energy of a signal in one octave band (the engine's own fourth-order band filter), its
// ring included: direct-to-reverberant ratios per octave.

#include "brevalo/BandFilters.h"
#include "brevalo/Materials.h"

#include <vector>

namespace bench
{
/** `band` indexes brevalo::kOctaveBands. */
inline double octaveBandEnergy (const std::vector<float>& x, std::size_t band, double sampleRate)
{
    const auto edges = brevalo::bandEdges (brevalo::kOctaveBands[band], sampleRate);
    auto sections = brevalo::butter4Bandpass (edges.lo, edges.hi, sampleRate);
    double energy = 0.0;
    const auto ring = static_cast<std::size_t> (sampleRate / 4);
    for (std::size_t n = 0; n < x.size() + ring; ++n)
    {
        double v = n < x.size() ? x[n] : 0.0;
        for (auto& s : sections)
        {
            const double y = s.b0 * v + s.z1;
            s.z1 = s.b1 * v - s.a1 * y + s.z2;
            s.z2 = s.b2 * v - s.a2 * y;
            v = y;
        }
        energy += v * v;
    }
    return energy;
}
} // namespace bench
