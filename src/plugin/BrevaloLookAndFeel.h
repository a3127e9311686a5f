#pragma once
// The plug-in window's look: near-black ground, off-white text, grey and slate-blue accents,
// flat round knobs with a thin arc and hairline sliders with a round thumb.

#include <juce_gui_basics/juce_gui_basics.h>

namespace nuvarel
{
class BrevaloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    BrevaloLookAndFeel();
    ~BrevaloLookAndFeel() override;

    /** The default sans-serif face, style "Regular", at the label's own height. */
    juce::Font getLabelFont (juce::Label& label) override;

    /** Always drawn horizontally: track, value part up to the thumb, round thumb. */
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    /** Round body, grey track arc, slate value arc and an off-white pointer. */
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
} // namespace nuvarel
