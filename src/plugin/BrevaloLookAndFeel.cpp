#include "BrevaloLookAndFeel.h"

namespace nuvarel
{
namespace
{
// The slider drawings use these as fixed colours, so a colour set on one slider never
// changes its look.
const juce::Colour kNearBlack { 0xff0a0a0a };
const juce::Colour kOffWhite { 0xffedeae2 };
const juce::Colour kGrey { 0xff5a5f66 };
const juce::Colour kSlate { 0xff2c3e4e };
const juce::Colour kRaised { 0xff1a1d22 };
const juce::Colour kGreyFaint { 0x665a5f66 };
const juce::Colour kTransparent { 0x00000000 };

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float from, float to, float thickness)
{
    juce::Path arc;
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
    g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

BrevaloLookAndFeel::BrevaloLookAndFeel()
{
    // LookAndFeel_V4's dark scheme stays underneath for every ID not set here.
    setColour (juce::ResizableWindow::backgroundColourId, kNearBlack);
    setColour (juce::Label::textColourId, kOffWhite);
    setColour (juce::Label::backgroundColourId, kTransparent);
    setColour (juce::Slider::backgroundColourId, kGrey);
    setColour (juce::Slider::trackColourId, kSlate);
    setColour (juce::Slider::thumbColourId, kSlate);
    setColour (juce::Slider::textBoxTextColourId, kOffWhite);
    setColour (juce::Slider::textBoxBackgroundColourId, kTransparent);
    setColour (juce::Slider::textBoxOutlineColourId, kGreyFaint);
    setColour (juce::Slider::rotarySliderFillColourId, kSlate);
    setColour (juce::Slider::rotarySliderOutlineColourId, kOffWhite);
    setColour (juce::ComboBox::backgroundColourId, kRaised);
    setColour (juce::ComboBox::textColourId, kOffWhite);
    setColour (juce::ComboBox::outlineColourId, kOffWhite);
    setColour (juce::ComboBox::buttonColourId, kSlate);
    setColour (juce::ComboBox::arrowColourId, kOffWhite);
    setColour (juce::PopupMenu::backgroundColourId, kNearBlack);
    setColour (juce::PopupMenu::textColourId, kOffWhite);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, kSlate);
    setColour (juce::PopupMenu::highlightedTextColourId, kNearBlack);
    setColour (juce::TextButton::buttonColourId, kRaised);
    setColour (juce::TextButton::buttonOnColourId, kSlate);
    setColour (juce::TextButton::textColourOffId, kOffWhite);
    setColour (juce::TextButton::textColourOnId, kNearBlack);
}

BrevaloLookAndFeel::~BrevaloLookAndFeel() = default;

juce::Font BrevaloLookAndFeel::getLabelFont (juce::Label& label)
{
    // Only the height is the label's; face and style are the window's own.
    return juce::Font (juce::FontOptions (label.getFont().getHeight(), juce::Font::plain).withStyle ("Regular"));
}

void BrevaloLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPos, float, float,
                                           juce::Slider::SliderStyle, juce::Slider&)
{
    const auto left = static_cast<float> (x);
    const auto cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);
    const auto r = std::min (0.4f * static_cast<float> (height), 9.0f);

    g.setColour (kGrey);
    g.fillRoundedRectangle (left, cy - 1.5f, static_cast<float> (width), 3.0f, 1.5f);

    g.setColour (kSlate);
    g.fillRoundedRectangle (left, cy - 1.5f, sliderPos - left, 3.0f, 1.5f);

    const juce::Rectangle<float> thumb (sliderPos - r, cy - r, 2.0f * r, 2.0f * r);
    g.fillEllipse (thumb);
    g.setColour (kOffWhite);
    g.drawEllipse (thumb, 1.2f);
}

void BrevaloLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle,
                                           float rotaryEndAngle, juce::Slider&)
{
    const auto cx = static_cast<float> (x) + 0.5f * static_cast<float> (width);
    const auto cy = static_cast<float> (y) + 0.5f * static_cast<float> (height);
    const auto s = static_cast<float> (std::min (width, height));

    const juce::Rectangle<float> body (cx - 0.45f * s, cy - 0.45f * s, 0.9f * s, 0.9f * s);
    g.setColour (kRaised);
    g.fillEllipse (body);
    g.setColour (kOffWhite);
    g.drawEllipse (body, 1.5f);

    // The arcs run at 0.85 of the body radius.
    const auto arcRadius = 0.3825f * s;
    g.setColour (kGrey);
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, rotaryEndAngle, 2.0f);

    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);
    g.setColour (kSlate);
    strokeArc (g, cx, cy, arcRadius, rotaryStartAngle, angle, 2.5f);

    // From a quarter of the body radius out to the arc.
    juce::Path pointer;
    pointer.startNewSubPath (cx + 0.1125f * s * std::sin (angle), cy - 0.1125f * s * std::cos (angle));
    pointer.lineTo (cx + arcRadius * std::sin (angle), cy - arcRadius * std::cos (angle));
    g.setColour (kOffWhite);
    g.strokePath (pointer, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace nuvarel
