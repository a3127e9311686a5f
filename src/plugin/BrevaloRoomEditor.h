#pragma once
// The plug-in window: preset and response level, five macro knobs, perspective, the expert geometry panel,
// a rebuild button, a one-line readout of the current impulse response, the room to scale
// and the response's energy decay, and below them the response's own sound: late tail,
// microphone pair and its spacing, pre-delay, low cut and high cut; at the bottom, who hears
// it (a microphone or a binaural head, the head's yaw and HRTF set).
//
// Threads: message thread only. A timer looks at the parameters and the latest figures
// kRefreshHz times a second and hands the views only what changed.

#include "BrevaloLookAndFeel.h"
#include "BrevaloRoomProcessor.h"
#include "DecayView.h"
#include "ListenerControls.h"
#include "RoomPlanView.h"
#include "WindowGeometry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace nuvarel
{
class BrevaloRoomEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit BrevaloRoomEditor (BrevaloRoomProcessor& p);
    ~BrevaloRoomEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The window's design sizes and how it fits a display (WindowGeometry).
    static constexpr int kWidth = WindowGeometry::kWidth;
    static constexpr int kClosedHeight = WindowGeometry::kClosedHeight;
    static constexpr int kOpenHeight = WindowGeometry::kOpenHeight;
    static constexpr auto kSizeChoices = WindowGeometry::kSizeChoices;

    static juce::Rectangle<int> windowSizeFor (float scale, bool panelOpen, juce::Rectangle<int> userArea)
    {
        return WindowGeometry::windowSizeFor (scale, panelOpen, userArea);
    }

    // How often the window looks for changes.
    static constexpr int kRefreshHz = 30;

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    // In these structs the attachment comes last, so it goes before the control it binds.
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

    struct Toggle
    {
        juce::ToggleButton button;
        std::unique_ptr<ButtonAttachment> attachment;
    };

    void timerCallback() override;
    /** Places the controls on the content at the design size. */
    void layOut (int width, int height);

    /** A knob on `parent` (the window when none) with its value box below, `boxWidth` wide. */
    void configureKnob (MacroKnob& knob, Param parameter, const juce::String& caption, const juce::String& tooltip,
                        juce::Component* parent = nullptr, int boxWidth = 56);
    /** A labelled slider row on `parent` (the expert panel when none). */
    void configureExpert (LabelledSlider& row, Param parameter, const juce::String& caption,
                          juce::Component* parent = nullptr);
    void configureToggle (Toggle& toggle, Param parameter, const juce::String& caption, const juce::String& tooltip);
    /** The button's click: switches expert geometry and tells the host. */
    void toggleExpertMode();
    /** Copies the preset's room (Size and Distance applied) into the expert extents and
        positions, so the user refines the room the preset gave. */
    void takeOverPresetRoom();
    /** Shows or hides the panel and sizes the window for it; touches no parameter. */
    void showExpertPanel (bool open);
    /** The user's scale from the size choice or the corner; asks for the window's size. */
    void setUserScale (float newScale);
    /** Asks for the window size of the user's scale on this display. */
    void requestWindowSize();
    /** The size choice showing the user's scale. */
    void showScale();
    /** Brings the panel, the views and the status line up to date with the processor. */
    void refresh();

    // Tests look at the controls themselves.
    friend class EditorInspector;

    BrevaloRoomProcessor& processorRef;
    BrevaloLookAndFeel laf;
    // Every control, at the design size, scaled to the window.
    juce::Component content;
    // The user's scale (the size choice, the corner, the saved setting) and the one the
    // content is drawn at in the window the host gave.
    float scale = 1.0f;
    float drawScale = 1.0f;
    float savedScale = 1.0f;
    int ticksSinceScaleChange = 0;
    // The corner keeps the window's shape; hosts may give any size, which the content fills.
    juce::ComponentBoundsConstrainer cornerLimits;
    juce::ResizableCornerComponent corner { this, &cornerLimits };
    juce::ComboBox sizeBox;

    juce::Label titleLabel;
    juce::ComboBox presetBox;
    std::unique_ptr<ComboBoxAttachment> presetAttachment;

    MacroKnob sizeKnob, distanceKnob, dampingKnob, mixKnob, outputKnob;

    juce::ComboBox perspectiveBox;
    std::unique_ptr<ComboBoxAttachment> perspectiveAttachment;
    juce::ComboBox levelBox; // Response Level
    std::unique_ptr<ComboBoxAttachment> levelAttachment;

    juce::TextButton geometryButton;
    juce::TextButton rebuildButton;
    juce::TextButton takeOverButton; // shown with the expert panel

    LabelledSlider lengthSlider, widthSlider, heightSlider;
    LabelledSlider sourceXSlider, sourceYSlider, sourceZSlider;
    LabelledSlider micXSlider, micYSlider, micZSlider;
    LabelledSlider orderSlider;
    juce::Component expertPanel;

    // The response's own sound; the knobs are the macro knobs' look, smaller.
    Toggle lateTailToggle, micPairToggle;
    LabelledSlider pairSpacingSlider;
    MacroKnob preDelayKnob, lowCutKnob, highCutKnob;
    juce::Component soundPanel;
    bool pairSpacingShown = true;
    ListenerControls listenerRow { processorRef };

    juce::Label statusLabel;
    juce::String statusFigures; // the latest response's figures, as the status line gives them
    bool expertOpen = false;

    RoomPlanView roomView { processorRef.parameters };
    DecayView decayView;
    // What the views were last given: the values that place the room (the room-shaping rows
    // and the geometry mode) and the figures.
    std::array<float, kNumParameters> shownRoomValues {};
    unsigned long shownFiguresCount = 0;
    bool shownOnce = false;

    // The framework shows tooltips only through a tooltip window; this one lives inside
    // the editor, so it works in hosts that do not like extra desktop windows.
    juce::TooltipWindow tooltipWindow { this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevaloRoomEditor)
};
} // namespace nuvarel
