#pragma once
// Where the directional early part hands over to the diffuse late part.

#include "brevalo/Engine.h"

#include <cstddef>
#include <vector>

namespace nuvarel
{
/** The early part runs until 80 ms after the direct sound (ISO 3382-1's early/late
    boundary), or until the engine's late tail starts to take over if that is sooner, and
    fades out over the last 5 ms as the late part fades in (equal gain: both parts carry
    the same response there, so their sum keeps its level). */
class EarlyLateBlend
{
public:
    static constexpr double kEarlySeconds = 0.080;
    static constexpr double kFadeSeconds = 0.005;

    /** For `engine`'s last build. */
    explicit EarlyLateBlend (const brevalo::Engine& engine);

    /** Samples the early part is rendered for (the end of the fade). */
    std::size_t earlyEnd() const { return end; }
    /** First sample of the fade; the late part is needed from here on. */
    std::size_t fadeStart() const { return start; }
    /** Weight of the early part at sample n (1 before the fade, 0 after it). */
    double earlyWeight (std::size_t n) const;

    /** out[c] = early[c] * w + late[c] * (1 - w), channel by channel, `length` samples. */
    std::vector<std::vector<double>> mix (const std::vector<std::vector<double>>& early,
                                          std::vector<std::vector<double>> late) const;

private:
    std::size_t start = 0, end = 0;
};
} // namespace nuvarel
