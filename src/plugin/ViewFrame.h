#pragma once
// The frame the window's views share: a rounded panel with a caption at its top left.

#include "Palette.h"

#include <juce_graphics/juce_graphics.h>

namespace nuvarel
{
/** Height of the caption line at the top of a view. */
inline constexpr float kViewCaptionHeight = 24.0f;

/** Fills the view's panel and writes its caption; leaves the caption's font and colour set. */
inline void paintViewFrame (juce::Graphics& g, juce::Rectangle<float> bounds, const juce::String& caption)
{
    g.setColour (palette::panelFill);
    g.fillRoundedRectangle (bounds, 6.0f);
    g.setFont (juce::FontOptions (12.0f));
    g.setColour (palette::offWhite);
    g.drawText (caption, bounds.reduced (10.0f, 0.0f).withHeight (kViewCaptionHeight), juce::Justification::centredLeft,
                false);
}
} // namespace nuvarel
