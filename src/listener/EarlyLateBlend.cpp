/*
 * Finds the sample range over which the early part fades into the late part, and mixes the two
 * across it. The constructor ends the early part 80 ms after the direct sound, capped by the
 * engine's tail-fade start when that is set and by the response length, and starts the fade 5 ms
 * earlier. mix blends with a raised-cosine weight only up to the end and leaves later late samples
 * as they are.
 */
#include "EarlyLateBlend.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
EarlyLateBlend::EarlyLateBlend (const brevalo::Engine& engine)
{
    const auto& r = engine.room;
    const double fs = r.sampleRate;
    const double dx = r.sourceX - r.micX, dy = r.sourceY - r.micY, dz = r.sourceZ - r.micZ;
    // For example, a 3.43 m direct path at 48 kHz arrives at sample 480, so until = 480 + 3840 =
    // 4320.
    const double direct = std::sqrt (dx * dx + dy * dy + dz * dz) * fs / 343.0;
    double until = direct + kEarlySeconds * fs;
    if (engine.tailFadeStart > 0)
        until = std::min (until, static_cast<double> (engine.tailFadeStart));
    end = std::min (static_cast<std::size_t> (std::max (until, 0.0)), engine.ir.size());
    const auto fade = static_cast<std::size_t> (kFadeSeconds * fs);
    // At 48 kHz the fade is 240 samples, so start = 4080. An end shorter than the fade starts the
    // fade at 0.
    start = end > fade ? end - fade : 0;
}

double EarlyLateBlend::earlyWeight (std::size_t n) const
{
    if (n < start)
        return 1.0;
    if (n >= end)
        return 0.0;
    // The half-sample offset centres each sample in the fade, so the weights stay strictly between
    // 0 and 1.
    const double x = (static_cast<double> (n - start) + 0.5) / static_cast<double> (end - start);
    return 0.5 + 0.5 * std::cos (3.14159265358979323846 * x);
}

std::vector<std::vector<double>> EarlyLateBlend::mix (const std::vector<std::vector<double>>& early,
                                                      std::vector<std::vector<double>> late) const
{
    for (std::size_t c = 0; c < late.size() && c < early.size(); ++c)
    {
        auto& out = late[c];
        const auto& e = early[c];
        for (std::size_t n = 0; n < std::min (end, out.size()); ++n)
        {
            const double w = earlyWeight (n);
            // Where early is shorter than n, its weighted share is zero.
            out[n] = (n < e.size() ? e[n] * w : 0.0) + out[n] * (1.0 - w);
        }
    }
    return late;
}
} // namespace nuvarel
