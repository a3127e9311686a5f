#pragma once
// The window's listener row: who hears the room (a microphone or a binaural head), where the
// head faces, and which HRTF set it hears with (a SOFA file the user picks, or the packaged
// set).
//
// Threads: message thread only. The file chooser runs asynchronously; its answer arrives on
// the message thread and only hands the path to the processor, whose worker reads the file.

#include "BrevaloRoomProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace nuvarel
{
class ListenerControls : public juce::Component
{
public:
    explicit ListenerControls (BrevaloRoomProcessor& processor);
    ~ListenerControls() override;

    /** Brings the row up to date: the head's controls take part only with the Binaural
        listener, and the HRTF button names the chosen file. Cheap when nothing changed. */
    void refresh();

    /** Opens the file chooser for a SOFA file; returns at once. */
    void chooseHrtfFile();
    /** What the chooser does with the user's answer: the head hears with `file` from the next
        build on (the worker reads it; a file it cannot use plays the packaged set). */
    void useHrtfFile (const juce::File& file);
    /** Back to the packaged set. */
    void usePackagedHrtf();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Tests look at the controls themselves.
    juce::ComboBox& listenerBox() noexcept { return listener; }
    juce::Slider& yawSlider() noexcept { return yaw; }
    juce::TextButton& hrtfButton() noexcept { return hrtf; }
    juce::TextButton& packagedButton() noexcept { return packaged; }
    juce::Label& listenerCaption() noexcept { return listenerLabel; }
    juce::Label& yawCaption() noexcept { return yawLabel; }

private:
    BrevaloRoomProcessor& processorRef;

    juce::Label listenerLabel, yawLabel;
    juce::ComboBox listener;
    juce::Slider yaw;
    juce::TextButton hrtf, packaged;
    // Attachments after their controls, so they go first.
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> listenerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> yawAttachment;
    std::unique_ptr<juce::FileChooser> chooser;

    // What the row last showed, so refresh() touches the controls only on a change.
    bool shown = false, headShown = false;
    juce::String fileShown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ListenerControls)
};
} // namespace nuvarel
