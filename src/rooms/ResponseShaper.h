#pragma once
// The wet path's own sound, applied to the response itself: a pre-delay and low- and
// high-cut filters. Baked into the response, they change with the room's cross-fade (no
// click, nothing to smooth on the audio thread) and cost nothing while playing. Plain C++.

#include "brevalo/BandFilters.h"

#include <array>
#include <vector>

namespace nuvarel
{
class ResponseShaper
{
public:
    /** At or beyond these the filters are off. */
    static constexpr double kLowCutOffHz = 20.0;
    static constexpr double kHighCutOffHz = 20000.0;

    /** Filters `response` with a second-order Butterworth high-pass at `lowCutHz` and low-pass
        at `highCutHz` (each -3 dB exactly at its frequency), then delays it by `preDelayMs`
        rounded to whole samples. Off settings leave every sample as it is. */
    static void apply (std::vector<double>& response, double sampleRate, double preDelayMs, double lowCutHz,
                       double highCutHz);

    /** The wet filters apply() runs, low cut first: `count` second-order sections, each
        y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. */
    struct Filters
    {
        std::array<brevalo::Biquad, 2> sections {};
        int count = 0;
    };
    static Filters filters (double sampleRate, double lowCutHz, double highCutHz);

    /** The pre-delay in whole samples. */
    static std::size_t preDelaySamples (double preDelayMs, double sampleRate);
};
} // namespace nuvarel
