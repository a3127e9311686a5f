/*
 * Turns the user's scale into a window size that fits the display, and a given size back into the
 * scale to draw at. Both keep the design's shape and never go below half size.
 */
#include "WindowGeometry.h"
#include "WindowScaleSetting.h"

#include <algorithm>

namespace nuvarel
{
juce::Rectangle<int> WindowGeometry::windowSizeFor (float scale, bool panelOpen, juce::Rectangle<int> userArea)
{
    const auto height = panelOpen ? kOpenHeight : kClosedHeight;
    auto fitted = scale;
    // With a 1080-pixel-high area and the panel open, (1080 − 96) / 912 ≈ 1.08, so a 150 % request
    // shrinks to about 108 %.
    if (! userArea.isEmpty())
        fitted = std::min ({ fitted, static_cast<float> (userArea.getHeight() - kHostFrameAllowance) / height,
                             static_cast<float> (userArea.getWidth()) / kWidth });
    // A display too small even for that gets the smallest window the host may give.
    fitted = std::max (fitted, 0.5f);
    return { juce::roundToInt (kWidth * fitted), juce::roundToInt (height * fitted) };
}

float WindowGeometry::drawScaleFor (float userScale, bool panelOpen, juce::Rectangle<int> size)
{
    if (size.isEmpty())
        return userScale;
    const auto height = panelOpen ? kOpenHeight : kClosedHeight;
    const auto fit =
        std::min (static_cast<float> (size.getWidth()) / kWidth, static_cast<float> (size.getHeight()) / height);
    return juce::jlimit (0.5f, WindowScaleSetting::kMaxScale, std::min (userScale, fit));
}
} // namespace nuvarel
