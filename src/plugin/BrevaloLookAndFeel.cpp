/*
 * Gives the plug-in window its colours and draws its sliders. The constructor overrides chosen
 * colour IDs on top of LookAndFeel_V4's scheme. The two slider drawers ignore the slider's own
 * colours and style and paint only with palette constants, so their look depends on nothing but
 * the bounds and position the framework passes in. Labels keep their own height but get a plain
 * "Regular" face.
 */
#include "BrevaloLookAndFeel.h"
#include "Palette.h"

namespace nuvarel
{
namespace
{
// The slider drawings use the palette's fixed colours, so a colour set on one slider never
// changes its look.
void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    // The same radius on both axes gives a circle; as the rotary drawer uses it, angles are
    // radians clockwise from twelve o'clock.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    // Butt caps end the stroke exactly at `from` and `to`, so the value arc never runs past the
    // angle it shows.
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

BrevaloLookAndFeel::BrevaloLookAndFeel()
{
    // LookAndFeel_V4's dark scheme stays underneath for every ID not set here.
    setColour (juce::ResizableWindow::backgroundColourId, palette::nearBlack);
    setColour (juce::Label::textColourId, palette::offWhite);
    setColour (juce::Label::backgroundColourId, palette::transparent);
    setColour (juce::Slider::backgroundColourId, palette::grey);
    setColour (juce::Slider::trackColourId, palette::slate);
    setColour (juce::Slider::thumbColourId, palette::slate);
    setColour (juce::Slider::textBoxTextColourId, palette::offWhite);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::transparent);
    setColour (juce::Slider::textBoxOutlineColourId, palette::greyFaint);
    setColour (juce::Slider::rotarySliderFillColourId, palette::slate);
    setColour (juce::Slider::rotarySliderOutlineColourId, palette::offWhite);
    setColour (juce::ComboBox::backgroundColourId, palette::raised);
    setColour (juce::ComboBox::textColourId, palette::offWhite);
    setColour (juce::ComboBox::outlineColourId, palette::offWhite);
    setColour (juce::ComboBox::buttonColourId, palette::slate);
    setColour (juce::ComboBox::arrowColourId, palette::offWhite);
    setColour (juce::PopupMenu::backgroundColourId, palette::nearBlack);
    setColour (juce::PopupMenu::textColourId, palette::offWhite);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::slate);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::nearBlack);
    setColour (juce::TextButton::buttonColourId, palette::raised);
    setColour (juce::TextButton::buttonOnColourId, palette::slate);
    setColour (juce::TextButton::textColourOffId, palette::offWhite);
    setColour (juce::TextButton::textColourOnId, palette::nearBlack);
}

BrevaloLookAndFeel::~BrevaloLookAndFeel() = default;

juce::Font BrevaloLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the height is the label's; face and style are the window's own.
    return juce::Font (juce::FontOptions (label.getFont().getHeight(), juce::Font::plain).withStyle ("Regular"));
}

void BrevaloLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const auto left = static_cast<float> (x);
    const auto cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);
    // The thumb radius is 40 % of the height, capped at 9 px: a 20 px high slider gets 8, a 28 px
    // one gets 9 instead of 11.2.
    const auto r = std::min (0.4f * static_cast<float> (height), 9.0f);

    g.setColour (palette::grey);
    // A 3 px track centred on cy; a corner of 1.5 px makes both ends fully round.
    g.fillRoundedRectangle (left, cy - 1.5f, static_cast<float> (width), 3.0f, 1.5f);

    g.setColour (palette::slate);
    // sliderPos is a pixel x, so this width runs from the track's left end to the thumb's centre;
    // at the minimum it is zero.
    g.fillRoundedRectangle (left, cy - 1.5f, sliderPos - left, 3.0f, 1.5f);

    // The thumb is centred on sliderPos, so at either end it overhangs the track by r.
    const juce::Rectangle<float> thumb (sliderPos - r, cy - r, 2.0f * r, 2.0f * r);
    g.fillEllipse (thumb);
    g.setColour (palette::offWhite);
    g.drawEllipse (thumb, 1.2f);
}

void BrevaloLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider&)
{
    const auto cx = static_cast<float> (x) + 0.5f * static_cast<float> (width);
    const auto cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);
    // The smaller side, so the body stays a circle in bounds that are not square.
    const auto s = static_cast<float> (std::min (width, height));

    const juce::Rectangle<float> body (cx - 0.45f * s, cy - 0.45f * s, 0.9f * s, 0.9f * s);
    g.setColour (palette::raised);
    g.fillEllipse (body);
    g.setColour (palette::offWhite);
    g.drawEllipse (body, 1.5f);

    // The arcs run at 0.85 of the body radius.
    const auto arcRadius = 0.3825f * s;
    g.setColour (palette::grey);
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, 2.0f);

    // Linear between the end angles: with a start of -2.4, an end of 2.4 and a proportion of 0.5,
    // the angle is 0, straight up.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (palette::slate);
    // Drawn over the grey track and half a pixel thicker, so the track does not show along its
    // edges.
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, angle, 2.5f);

    // From a quarter of the body radius out to the arc.
    juce::Path pointer;
    // Sine for x and minus cosine for y, because the angle runs clockwise from the top and screen
    // y grows downwards; 0.1125 is a quarter of 0.45.
    pointer.startNewSubPath (cx + 0.1125f * s * std::sin (angle), cy - 0.1125f * s * std::cos (angle));
    pointer.lineTo (cx + arcRadius * std::sin (angle), cy - arcRadius * std::cos (angle));
    g.setColour (palette::offWhite);
    g.strokePath (pointer, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace nuvarel
