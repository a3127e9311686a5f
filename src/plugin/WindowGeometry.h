#pragma once
// The window's design sizes and how the window fits a display: what size to ask the host for
// at the user's scale, and what scale to draw at in the size the host gave.

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace nuvarel
{
class WindowGeometry
{
public:
    // The window's two design sizes, drawn at the user's scale (75 % to 200 %); the open one
    // leaves every expert row its 28 pixels and puts the panel between the status line and
    // the views. The sound row and the listener row sit below the views in both.
    static constexpr int kWidth = 600;
    static constexpr int kClosedHeight = 604;
    static constexpr int kOpenHeight = 912;

    // The scales the size choice offers; the corner reaches any in between.
    static constexpr std::array<int, 6> kSizeChoices { 75, 100, 125, 150, 175, 200 };
    // Room kept above and below the window on its display for the host's title bar and
    // toolbar.
    static constexpr int kHostFrameAllowance = 96;

    /** The window size to ask for at `scale`: the design size at that scale, made smaller
        (same shape) where it would not fit in `userArea`, the display's area free for windows
        (an empty one sets no limit). */
    static juce::Rectangle<int> windowSizeFor (float scale, bool panelOpen, juce::Rectangle<int> userArea);

    /** The scale the content is drawn at in a window of `size`: the user's, or less where the
        window is smaller than the design at it; a larger window gives the design more room. */
    static float drawScaleFor (float userScale, bool panelOpen, juce::Rectangle<int> size);
};
} // namespace nuvarel
