#pragma once
// The plug-in window: preset, five macro knobs, perspective, the expert geometry panel,
// a rebuild button and a one-line readout of the current impulse response.

#include "BrevaloLookAndFeel.h"
#include "BrevaloRoomProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nuvarel
{
class BrevaloRoomEditor : public juce::AudioProcessorEditor,
                          private juce::Timer
{
public:
    explicit BrevaloRoomEditor (BrevaloRoomProcessor& p);
    ~BrevaloRoomEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The only two sizes the window has; the open one leaves every expert row its 28 pixels.
    static constexpr int kWidth = 600;
    static constexpr int kClosedHeight = 326;
    static constexpr int kOpenHeight = 598;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    // In both structs the attachment comes last, so it goes before the slider it binds.
    struct MacroKnob
    {
        juce::Label label;
        juce::Slider slider;
        std::unique_ptr<SliderAttachment> attachment;
    };

    struct LabelledSlider
    {
        juce::Label label;
        juce::Slider slider;
        std::unique_ptr<SliderAttachment> attachment;
    };

    void timerCallback() override;

    void configureKnob (MacroKnob& knob, Param parameter,
                        const juce::String& caption, const juce::String& tooltip);
    void configureExpert (LabelledSlider& row, Param parameter, const juce::String& caption);
    void setExpertOpen (bool open);

    // Tests look at the controls themselves.
    friend class EditorInspector;

    BrevaloRoomProcessor& processorRef;
    BrevaloLookAndFeel laf;

    juce::Label titleLabel;
    juce::ComboBox presetBox;
    std::unique_ptr<ComboBoxAttachment> presetAttachment;

    MacroKnob sizeKnob, distanceKnob, dampingKnob, mixKnob, outputKnob;

    juce::ComboBox perspectiveBox;
    std::unique_ptr<ComboBoxAttachment> perspectiveAttachment;

    juce::TextButton geometryButton;
    juce::TextButton rebuildButton;

    LabelledSlider lengthSlider, widthSlider, heightSlider;
    LabelledSlider sourceXSlider, sourceYSlider, sourceZSlider;
    LabelledSlider micXSlider, micYSlider, micZSlider;
    LabelledSlider orderSlider;
    juce::Component expertPanel;

    juce::Label statusLabel;
    bool expertOpen = false;

    // The framework shows tooltips only through a tooltip window; this one lives inside
    // the editor, so it works in hosts that do not like extra desktop windows.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevaloRoomEditor)
};
} // namespace nuvarel
