#pragma once
// The gains of a cross-fade between an old and a new response that keep the wet level
// steady. The two outputs are the same input through two rooms; their correlation is the
// rooms' similarity. Linear gains u and 1 - u, normalised by the level their sum would have:
// equal gain for rooms that are alike (a small Damping step, which would swell under equal
// power), equal power for unrelated rooms (a preset change, which would dip 3 dB under
// equal gain), and the right mix between.

#include <algorithm>
#include <cmath>

namespace nuvarel
{
struct CrossfadeLaw
{
    float fresh = 0.0f; // gain of the new response
    float old = 1.0f;   // gain of the old one

    /** `progress` 0 (all old) .. 1 (all new); `similarity` 0 (unrelated) .. 1 (alike). */
    static CrossfadeLaw at (float progress, float similarity) noexcept
    {
        const float u = std::clamp (progress, 0.0f, 1.0f);
        const float v = 1.0f - u;
        const float rho = std::clamp (similarity, 0.0f, 1.0f);
        const float norm = std::sqrt (u * u + v * v + 2.0f * u * v * rho);
        return { u / norm, v / norm };
    }
};
} // namespace nuvarel
