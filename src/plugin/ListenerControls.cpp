#include "ListenerControls.h"
#include "Palette.h"

namespace nuvarel
{
namespace
{
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The head's controls at rest, under the Microphone listener: there, but quiet.
constexpr float kQuietAlpha = 0.45f;

void caption (juce::Label& label, const char* text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centredLeft);
}
} // namespace

ListenerControls::ListenerControls (BrevaloRoomProcessor& p)
    : processorRef (p)
{
    caption (listenerLabel, "Listener");
    addAndMakeVisible (listenerLabel);
    // Items before the attachment, so that it selects the current listener at once.
    const auto& listenerSpec = specOf (Param::listener);
    for (int i = 0; i < listenerSpec.numChoices; ++i)
        listener.addItem (juce::String::fromUTF8 (listenerSpec.choices[i]), i + 1);
    listener.setTooltip (utf8 ("Wie de ruimte hoort. Microphone = \xc3\xa9\xc3\xa9n microfoon (of het paar). "
                               "Binaural = een hoofd op de plek van de mic, voor koptelefoon."));
    addAndMakeVisible (listener);
    listenerAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (
        processorRef.apvts, listenerSpec.id, listener);

    caption (yawLabel, "Head Yaw");
    addAndMakeVisible (yawLabel);
    yaw.setSliderStyle (juce::Slider::LinearHorizontal);
    yaw.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 20);
    yaw.setTooltip (utf8 ("Waar het hoofd naar kijkt. 0\xc2\xb0 = naar de wand waar de presets de bron zetten; "
                          "positief draait naar links. Dubbelklik: terug naar 0\xc2\xb0."));
    addAndMakeVisible (yaw);
    // Range, value and value text ("30 °") come from the parameter.
    yawAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
        processorRef.apvts, specOf (Param::headYaw).id, yaw);
    yaw.setDoubleClickReturnValue (true, static_cast<double> (specOf (Param::headYaw).defaultValue));

    hrtf.onClick = [this] { chooseHrtfFile(); };
    addAndMakeVisible (hrtf);
    packaged.setButtonText ("Standaard");
    packaged.setTooltip (utf8 ("Terug naar de meegeleverde HRTF-set (KEMAR)."));
    packaged.onClick = [this] { usePackagedHrtf(); };
    addAndMakeVisible (packaged);

    refresh();
}

ListenerControls::~ListenerControls() = default;

void ListenerControls::chooseHrtfFile()
{
    // Starts where the chosen file lies, else in the user's home. A project may carry any
    // text as the path, so it becomes a File only when it is an absolute path.
    const auto current = processorRef.getHrtfFile();
    auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    if (juce::File::isAbsolutePath (current) && juce::File (current).getParentDirectory().isDirectory())
        start = juce::File (current).getParentDirectory();
    chooser = std::make_unique<juce::FileChooser> (utf8 ("HRTF-set kiezen (SOFA)"), start, "*.sofa");
    // The chooser belongs to this row: closing the window closes it, and its answer never
    // reaches a row that is gone.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe = juce::Component::SafePointer<ListenerControls> (this)] (const juce::FileChooser& fc)
                          {
                              if (safe == nullptr)
                                  return;
                              // Cancelled: the set stays as it was.
                              if (const auto file = fc.getResult(); file != juce::File())
                                  safe->useHrtfFile (file);
                          });
}

void ListenerControls::useHrtfFile (const juce::File& file)
{
    // Only the path is handed on: the worker reads the file, in a child process first.
    processorRef.setHrtfFile (file.getFullPathName());
    refresh();
}

void ListenerControls::usePackagedHrtf()
{
    processorRef.setHrtfFile ({});
    refresh();
}

void ListenerControls::refresh()
{
    const auto binaural = processorRef.parameters.plain (Param::listener) >= 0.5f;
    const auto file = processorRef.getHrtfFile();
    if (shown && binaural == headShown && file == fileShown)
        return;

    if (! shown || file != fileShown)
    {
        const auto named = file.isNotEmpty();
        hrtf.setButtonText (named ? file.fromLastOccurrenceOf ("/", false, false) : utf8 ("HRTF\xe2\x80\xa6"));
        hrtf.setTooltip (utf8 ("Kies een SOFA-bestand met je eigen HRTF-set. Nu: ")
                         + (named ? file : utf8 ("de meegeleverde set (KEMAR)")) + ".");
    }
    shown = true;
    headShown = binaural;
    fileShown = file;
    // The head's controls take part only with the head; the way back only from a chosen file.
    const auto chosen = file.isNotEmpty();
    for (auto [part, active] : { std::pair<juce::Component*, bool> { &yawLabel, binaural },
                                 { &yaw, binaural },
                                 { &hrtf, binaural },
                                 { &packaged, binaural && chosen } })
    {
        part->setEnabled (active);
        part->setAlpha (active ? 1.0f : kQuietAlpha);
    }
}

void ListenerControls::paint (juce::Graphics& g)
{
    // On the ground of the sound row above it.
    g.setColour (palette::panelFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
}

void ListenerControls::resized()
{
    auto row = getLocalBounds().reduced (8, 6);
    listenerLabel.setBounds (row.removeFromLeft (64));
    listener.setBounds (row.removeFromLeft (108));
    row.removeFromLeft (12);
    yawLabel.setBounds (row.removeFromLeft (64));
    yaw.setBounds (row.removeFromLeft (140));
    row.removeFromLeft (8);
    // The chosen file's name, then the way back to the packaged set.
    packaged.setBounds (row.removeFromRight (72));
    row.removeFromRight (4);
    hrtf.setBounds (row);
}
} // namespace nuvarel
