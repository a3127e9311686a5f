#pragma once
// The band filters of all eight bands side by side, one second-order section each.

#include "BandLanes.h"
#include "BandRender.h"

#include <array>
#include <cstddef>

namespace brevalo::detail
{
/** One second-order section per band, run in transposed direct form II. */
struct SectionLanes
{
    Lanes b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
    Lanes z1 {}, z2 {};

    BREVALO_ALWAYS_INLINE SectionLanes (const BandRenderSetup& setup, std::size_t index)
    {
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const auto& s = setup.sections[b][index];
            b0[b] = s.b0;
            b1[b] = s.b1;
            b2[b] = s.b2;
            a1[b] = s.a1;
            a2[b] = s.a2;
        }
    }

    template <std::size_t NumSections>
    BREVALO_ALWAYS_INLINE SectionLanes (const std::array<std::array<Biquad, NumSections>, kLanes>& sections,
                                        std::size_t index)
    {
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const auto& s = sections[b][index];
            b0[b] = s.b0;
            b1[b] = s.b1;
            b2[b] = s.b2;
            a1[b] = s.a1;
            a2[b] = s.a2;
        }
    }

    // With a zero input this is exactly the ringing of the section on its own
    // (0 + z1 == z1, 0 - a*y == -(a*y)), so silent samples need no path of their own.
    BREVALO_ALWAYS_INLINE Lanes process (Lanes x)
    {
        const Lanes y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
} // namespace brevalo::detail
