#include "PluginEditor.h"

#include "StatusLine.h"

namespace
{
// Shown texts are UTF-8; the escapes keep the non-ASCII characters intact whatever the
// compiler assumes about the source's encoding.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const char* const kGeometryClosedText = "Geometrie\xe2\x80\xa6";
const char* const kGeometryOpenText = "Geometrie verbergen";

const juce::Colour kTextColour { 0xffedeae2 };
const juce::Colour kStatusColour { 0xff5a5f66 };
const juce::Colour kPanelFill { 0x595a5f66 };
const juce::Colour kPanelOutline { 0x805a5f66 };
} // namespace

BrevaloRoomEditor::BrevaloRoomEditor (BrevaloRoomProcessor& p)
    : juce::AudioProcessorEditor (p), processorRef (p)
{
    // Installed before any control is configured, so every child draws with it.
    setLookAndFeel (&laf);

    titleLabel.setText ("Nuvarel", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (juce::FontOptions (22.0f, juce::Font::plain).withStyle ("Regular")));
    titleLabel.setColour (juce::Label::textColourId, kTextColour);
    addAndMakeVisible (titleLabel);

    // Items before the attachment, so that it selects the current preset at once.
    presetBox.addItemList (kPresetNames, 1);
    presetBox.setTooltip (utf8 ("Kies de ruimte. Alles andere kalibreert hierop."));
    addAndMakeVisible (presetBox);
    presetAttachment = std::make_unique<ComboBoxAttachment> (processorRef.apvts, "presetIndex", presetBox);

    configureKnob (sizeKnob, "roomSize", "Size",
                   utf8 ("Schaal van de gekozen ruimte. Niet meer, niet minder."));
    configureKnob (distanceKnob, "distance", "Afstand",
                   utf8 ("Afstand bron\xe2\x80\x93microfoon langs de zaal. Dichterbij = directer."));
    configureKnob (dampingKnob, "damping", "Demping",
                   utf8 ("Hoe levend de wanden zijn. 1.0 = preset; lager langer, hoger korter."));
    configureKnob (mixKnob, "dryWet", "Mix", utf8 ("Dry/wet. Begin rond 35%."));
    configureKnob (outputKnob, "outputGain", "Output", utf8 ("Uitgangsniveau in dB."));

    perspectiveBox.addItem ("Stage", 1);
    perspectiveBox.addItem ("Backstage", 2);
    perspectiveBox.setTooltip (utf8 ("Stage = v\xc3\xb3\xc3\xb3r de bron. Backstage = vanuit de zaal."));
    addAndMakeVisible (perspectiveBox);
    perspectiveAttachment = std::make_unique<ComboBoxAttachment> (processorRef.apvts, "filterMode", perspectiveBox);

    geometryButton.onClick = [this] { setExpertOpen (! expertOpen); };
    addAndMakeVisible (geometryButton);

    rebuildButton.setButtonText ("IR vernieuwen");
    // Only sets a flag for the worker: a click never waits for a build.
    rebuildButton.onClick = [this] { processorRef.requestRebuild(); };
    rebuildButton.setTooltip (utf8 ("Forceer opnieuw berekenen van de impulse response."));
    addAndMakeVisible (rebuildButton);

    addAndMakeVisible (expertPanel);
    configureExpert (lengthSlider, "length", "Lengte (m)");
    configureExpert (widthSlider, "width", "Breedte (m)");
    configureExpert (heightSlider, "height", "Hoogte (m)");
    configureExpert (sourceXSlider, "sourceX", "Bron X");
    configureExpert (sourceYSlider, "sourceY", "Bron Y");
    configureExpert (sourceZSlider, "sourceZ", "Bron Z");
    configureExpert (micXSlider, "micX", "Mic X");
    configureExpert (micYSlider, "micY", "Mic Y");
    configureExpert (micZSlider, "micZ", "Mic Z");
    configureExpert (orderSlider, "imageOrder", "Orde");

    // Empty until the first tick.
    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, kStatusColour);
    addAndMakeVisible (statusLabel);

    // Every window opens with the panel closed, whatever a restored project said.
    setExpertOpen (false);
    startTimer (200);
}

BrevaloRoomEditor::~BrevaloRoomEditor()
{
    stopTimer();
    // Before the controls go; the members then go in reverse order, attachments first.
    setLookAndFeel (nullptr);
}

void BrevaloRoomEditor::configureKnob (MacroKnob& knob, const juce::String& parameterID,
                                       const juce::String& caption, const juce::String& tooltip)
{
    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);

    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 56, 18);
    knob.slider.setTooltip (tooltip);

    addAndMakeVisible (knob.label);
    addAndMakeVisible (knob.slider);

    // Range, value and value text come from the parameter.
    knob.attachment = std::make_unique<SliderAttachment> (processorRef.apvts, parameterID, knob.slider);
}

void BrevaloRoomEditor::configureExpert (LabelledSlider& row, const juce::String& parameterID,
                                         const juce::String& caption)
{
    row.label.setText (caption, juce::dontSendNotification);
    row.label.setJustificationType (juce::Justification::centredLeft);

    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 20);

    expertPanel.addAndMakeVisible (row.label);
    expertPanel.addAndMakeVisible (row.slider);

    row.attachment = std::make_unique<SliderAttachment> (processorRef.apvts, parameterID, row.slider);
}

void BrevaloRoomEditor::setExpertOpen (bool open)
{
    expertOpen = open;
    expertPanel.setVisible (open);
    geometryButton.setButtonText (utf8 (open ? kGeometryOpenText : kGeometryClosedText));

    // The host hears of it every time, also when nothing changed. No rebuild: the geometry
    // mode takes effect with the next build something else asks for.
    if (auto* expertMode = processorRef.apvts.getParameter ("expertMode"))
    {
        const auto value = open ? 1.0f : 0.0f;
        expertMode->setValue (value);
        expertMode->sendValueChangedMessageToListeners (value);
    }

    setSize (kWidth, open ? kOpenHeight : kClosedHeight);
    // The layout is redone even when the size stayed the same.
    resized();
}

void BrevaloRoomEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0a));

    if (expertOpen)
    {
        const auto panel = expertPanel.getBounds().toFloat().expanded (4.0f, 2.0f);
        g.setColour (kPanelFill);
        g.fillRoundedRectangle (panel, 6.0f);
        g.setColour (kPanelOutline);
        g.drawRoundedRectangle (panel, 6.0f, 1.0f);
    }
}

void BrevaloRoomEditor::timerCallback()
{
    const auto length = processorRef.irLengthSeconds.load (std::memory_order_acquire);
    const auto t60 = processorRef.t60Seconds.load (std::memory_order_acquire);
    statusLabel.setText (brevalo::formatStatusLine (length, t60), juce::dontSendNotification);
}
