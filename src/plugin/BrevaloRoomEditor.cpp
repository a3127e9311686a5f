#include "BrevaloRoomEditor.h"
#include "WindowScaleSetting.h"
#include "Palette.h"

#include "RoomGeometry.h"
#include "StatusLine.h"

#include <cmath>
#include <iterator>
#include <optional>

namespace nuvarel
{
namespace
{
// Shown texts are UTF-8; the escapes keep the non-ASCII characters intact whatever the
// compiler assumes about the source's encoding.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const char* const kGeometryClosedText = "Geometrie\xe2\x80\xa6";
const char* const kGeometryOpenText = "Geometrie verbergen";

// Light enough to read on the near-black ground, still quieter than the captions.
// Rooms are drawn as the plug-in builds them before it knows the host's rate.
constexpr double kViewSampleRate = 48000.0;
constexpr int kViewsHeight = 180;
constexpr int kSoundRowHeight = 100;
constexpr int kListenerRowHeight = 40;
} // namespace

BrevaloRoomEditor::BrevaloRoomEditor (BrevaloRoomProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p)
{
    // Installed before any control is configured, so every child draws with it.
    setLookAndFeel (&laf);
    // Everything sits on one component drawn at the window's scale.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);
    scale = WindowScaleSetting::load();
    savedScale = scale;

    titleLabel.setText ("Nuvarel", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (juce::FontOptions (22.0f, juce::Font::plain).withStyle ("Regular")));
    titleLabel.setColour (juce::Label::textColourId, palette::offWhite);
    content.addAndMakeVisible (titleLabel);

    // Every scale is in reach from inside the window: some hosts keep a plug-in window at
    // least as large as it opened, so the corner alone could never make it smaller.
    for (std::size_t i = 0; i < kSizeChoices.size(); ++i)
        sizeBox.addItem (juce::String (kSizeChoices[i]) + " %", static_cast<int> (i) + 1);
    sizeBox.setTooltip (utf8 ("Venstergrootte. De hoek rechtsonder sleept ook."));
    sizeBox.onChange = [this]
    {
        if (const auto id = sizeBox.getSelectedId(); id > 0)
            setUserScale (static_cast<float> (kSizeChoices[static_cast<std::size_t> (id - 1)]) / 100.0f);
    };
    content.addAndMakeVisible (sizeBox);

    // Items before the attachment, so that it selects the current preset at once.
    for (int i = 0; i < specOf (Param::presetIndex).numChoices; ++i)
        presetBox.addItem (juce::String::fromUTF8 (specOf (Param::presetIndex).choices[i]), i + 1);
    presetBox.setTooltip (utf8 ("Kies de ruimte. Alles andere kalibreert hierop."));
    content.addAndMakeVisible (presetBox);
    presetAttachment =
        std::make_unique<ComboBoxAttachment> (processorRef.apvts, specOf (Param::presetIndex).id, presetBox);

    configureKnob (sizeKnob, Param::roomSize, "Size", utf8 ("Schaal van de gekozen ruimte. Niet meer, niet minder."));
    configureKnob (distanceKnob, Param::distance, "Afstand",
                   utf8 ("Afstand bron\xe2\x80\x93microfoon langs de zaal. Dichterbij = directer."));
    configureKnob (dampingKnob, Param::damping, "Demping",
                   utf8 ("Hoe levend de wanden zijn. 1.0 = preset; lager langer, hoger korter."));
    configureKnob (mixKnob, Param::dryWet, "Mix", utf8 ("Dry/wet. Begin rond 35%."));
    configureKnob (outputKnob, Param::outputGain, "Output", utf8 ("Uitgangsniveau in dB."));

    perspectiveBox.addItem ("Stage", 1);
    perspectiveBox.addItem ("Backstage", 2);
    perspectiveBox.setTooltip (utf8 ("Stage = v\xc3\xb3\xc3\xb3r de bron. Backstage = vanuit de zaal."));
    content.addAndMakeVisible (perspectiveBox);
    perspectiveAttachment =
        std::make_unique<ComboBoxAttachment> (processorRef.apvts, specOf (Param::filterMode).id, perspectiveBox);

    for (int i = 0; i < static_cast<int> (kResponseLevelNames.size()); ++i)
        levelBox.addItem (kResponseLevelNames[static_cast<std::size_t> (i)], i + 1);
    levelBox.setTooltip (utf8 ("Niveau van de ruimte. Peak = elke ruimte piekt op 1. Physical = echt, tegen het "
                               "directe geluid. Matched = even luid als de ingang."));
    content.addAndMakeVisible (levelBox);
    levelAttachment =
        std::make_unique<ComboBoxAttachment> (processorRef.apvts, specOf (Param::responseLevel).id, levelBox);

    geometryButton.onClick = [this] { toggleExpertMode(); };
    content.addAndMakeVisible (geometryButton);

    rebuildButton.setButtonText ("IR vernieuwen");
    // Only sets a flag for the worker: a click never waits for a build.
    rebuildButton.onClick = [this] { processorRef.requestRebuild(); };
    rebuildButton.setTooltip (utf8 ("Forceer opnieuw berekenen van de impulse response."));
    content.addAndMakeVisible (rebuildButton);

    takeOverButton.setButtonText ("Ruimte overnemen");
    takeOverButton.onClick = [this] { takeOverPresetRoom(); };
    takeOverButton.setTooltip (utf8 ("Neem de ruimte van het preset over, met Size en Afstand, in de velden "
                                     "hieronder, om die verder te verfijnen."));
    content.addChildComponent (takeOverButton);

    content.addAndMakeVisible (expertPanel);
    configureExpert (lengthSlider, Param::length, "Lengte (m)");
    configureExpert (widthSlider, Param::width, "Breedte (m)");
    configureExpert (heightSlider, Param::height, "Hoogte (m)");
    configureExpert (sourceXSlider, Param::sourceX, "Bron X");
    configureExpert (sourceYSlider, Param::sourceY, "Bron Y");
    configureExpert (sourceZSlider, Param::sourceZ, "Bron Z");
    configureExpert (micXSlider, Param::micX, "Mic X");
    configureExpert (micYSlider, Param::micY, "Mic Y");
    configureExpert (micZSlider, Param::micZ, "Mic Z");
    configureExpert (orderSlider, Param::imageOrder, "Orde");

    content.addAndMakeVisible (soundPanel);
    content.addAndMakeVisible (listenerRow);
    configureToggle (lateTailToggle, Param::lateTail, "Late staart",
                     utf8 ("Diffuse galmstaart waar de reflecties uitdunnen. Voller en langer."));
    configureToggle (micPairToggle, Param::micPair, "Mic-paar",
                     utf8 ("Twee microfoons in plaats van \xc3\xa9\xc3\xa9n: stereo uit de ruimte zelf."));
    configureExpert (pairSpacingSlider, Param::micSpacing, "Afstand paar", &soundPanel);
    pairSpacingSlider.slider.setTooltip (utf8 ("Afstand tussen de twee microfoons. Breder = ruimer stereobeeld."));
    configureKnob (preDelayKnob, Param::preDelay, "Pre-delay",
                   utf8 ("Tijd tot de galm inzet. 10\xe2\x80\x93"
                         "30 ms houdt zang helder."),
                   &soundPanel, 64);
    configureKnob (lowCutKnob, Param::lowCut, "Low cut",
                   utf8 ("Haalt laag uit de galm. Rond 150 Hz blijft de mix strak."), &soundPanel, 64);
    configureKnob (highCutKnob, Param::highCut, "High cut",
                   utf8 ("Dempt hoog in de galm. Lager = warmer en verder weg."), &soundPanel, 64);

    statusLabel.setJustificationType (juce::Justification::centredLeft);
    statusLabel.setColour (juce::Label::textColourId, palette::hint);
    content.addAndMakeVisible (statusLabel);

    content.addAndMakeVisible (roomView);
    content.addAndMakeVisible (decayView);

    // Dragged by its corner, the window keeps its shape and its scale is the user's, kept for
    // the next window. A host may size the window as it likes: the content fills it.
    setResizable (true, false);
    addAndMakeVisible (corner);
    showScale();
    // The window opens as the parameters say, panel and all, and changes none of them.
    showExpertPanel (processorRef.parameters.plain (Param::expertMode) >= 0.5f);
    refresh();
    startTimerHz (kRefreshHz);
}

BrevaloRoomEditor::~BrevaloRoomEditor()
{
    stopTimer();
    // Before the controls go; the members then go in reverse order, attachments first.
    setLookAndFeel (nullptr);
}

void BrevaloRoomEditor::configureKnob (MacroKnob& knob, Param parameter, const juce::String& caption,
                                       const juce::String& tooltip, juce::Component* parent, int boxWidth)
{
    knob.label.setText (caption, juce::dontSendNotification);
    knob.label.setJustificationType (juce::Justification::centred);

    knob.slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, boxWidth, 18);
    knob.slider.setTooltip (tooltip);

    auto& owner = parent != nullptr ? *parent : content;
    owner.addAndMakeVisible (knob.label);
    owner.addAndMakeVisible (knob.slider);

    // Range, value and value text come from the parameter.
    knob.attachment = std::make_unique<SliderAttachment> (processorRef.apvts, specOf (parameter).id, knob.slider);
}

void BrevaloRoomEditor::configureExpert (LabelledSlider& row, Param parameter, const juce::String& caption,
                                         juce::Component* parent)
{
    row.label.setText (caption, juce::dontSendNotification);
    row.label.setJustificationType (juce::Justification::centredLeft);

    row.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    row.slider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 64, 20);

    auto& owner = parent != nullptr ? *parent : expertPanel;
    owner.addAndMakeVisible (row.label);
    owner.addAndMakeVisible (row.slider);

    row.attachment = std::make_unique<SliderAttachment> (processorRef.apvts, specOf (parameter).id, row.slider);
}

void BrevaloRoomEditor::configureToggle (Toggle& toggle, Param parameter, const juce::String& caption,
                                         const juce::String& tooltip)
{
    toggle.button.setButtonText (caption);
    toggle.button.setTooltip (tooltip);
    // The framework's tick box in the window's own text colour and grey.
    toggle.button.setColour (juce::ToggleButton::textColourId, palette::offWhite);
    toggle.button.setColour (juce::ToggleButton::tickColourId, palette::offWhite);
    toggle.button.setColour (juce::ToggleButton::tickDisabledColourId, palette::panelOutline.withAlpha (1.0f));
    soundPanel.addAndMakeVisible (toggle.button);

    toggle.attachment = std::make_unique<ButtonAttachment> (processorRef.apvts, specOf (parameter).id, toggle.button);
}

void BrevaloRoomEditor::toggleExpertMode()
{
    // A user's action: one gesture, so a host recording automation records it.
    auto& expertMode = processorRef.parameters[Param::expertMode];
    const auto open = ! expertOpen;
    expertMode.beginChangeGesture();
    expertMode.setValueNotifyingHost (open ? 1.0f : 0.0f);
    expertMode.endChangeGesture();
    showExpertPanel (open);
    refresh();
}

void BrevaloRoomEditor::takeOverPresetRoom()
{
    auto settings = processorRef.currentRoomSettings();
    settings.expertMode = false;
    // The extents as the expert fields can hold them, the source and the microphone inside.
    const auto values = expertFieldsFor (roomFor (settings, kViewSampleRate));
    // One gesture per parameter, so a host records one touch of each.
    for (std::size_t i = 0; i < kPlacementFields.size(); ++i)
    {
        auto& parameter = processorRef.parameters[kPlacementFields[i].parameter];
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (values[i])));
        parameter.endChangeGesture();
    }
}

void BrevaloRoomEditor::showExpertPanel (bool open)
{
    expertOpen = open;
    expertPanel.setVisible (open);
    takeOverButton.setVisible (open);
    geometryButton.setButtonText (utf8 (open ? kGeometryOpenText : kGeometryClosedText));
    const auto height = open ? kOpenHeight : kClosedHeight;
    // The corner keeps the design's shape between 75 % and 200 %; a host may give any size
    // from half the closed design up (the content fills it), so it never leaves a band.
    cornerLimits.setFixedAspectRatio (static_cast<double> (kWidth) / height);
    cornerLimits.setSizeLimits (juce::roundToInt (kWidth * WindowScaleSetting::kMinScale),
                                juce::roundToInt (height * WindowScaleSetting::kMinScale),
                                juce::roundToInt (kWidth * WindowScaleSetting::kMaxScale),
                                juce::roundToInt (height * WindowScaleSetting::kMaxScale));
    setResizeLimits (kWidth / 2, kClosedHeight / 2, juce::roundToInt (kWidth * WindowScaleSetting::kMaxScale),
                     juce::roundToInt (kOpenHeight * WindowScaleSetting::kMaxScale));
    requestWindowSize();
    // The layout is redone even when the size stayed the same.
    resized();
}

void BrevaloRoomEditor::setUserScale (float newScale)
{
    scale = juce::jlimit (WindowScaleSetting::kMinScale, WindowScaleSetting::kMaxScale, newScale);
    ticksSinceScaleChange = 0;
    showScale();
    requestWindowSize();
    resized();
}

void BrevaloRoomEditor::requestWindowSize()
{
    // The display the window is on; before it shows, the main one.
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    const auto size =
        windowSizeFor (scale, expertOpen, display != nullptr ? display->userArea : juce::Rectangle<int>());
    setSize (size.getWidth(), size.getHeight());
}

void BrevaloRoomEditor::showScale()
{
    const auto percent = juce::roundToInt (scale * 100.0f);
    for (std::size_t i = 0; i < kSizeChoices.size(); ++i)
        if (kSizeChoices[i] == percent)
        {
            sizeBox.setSelectedId (static_cast<int> (i) + 1, juce::dontSendNotification);
            return;
        }
    sizeBox.setText (juce::String (percent) + " %", juce::dontSendNotification);
}

void BrevaloRoomEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0a));
    g.addTransform (content.getTransform());

    // The sound row on the views' ground.
    g.setColour (palette::panelFill);
    g.fillRoundedRectangle (soundPanel.getBounds().toFloat(), 6.0f);

    if (expertOpen)
    {
        const auto panel = expertPanel.getBounds().toFloat().expanded (4.0f, 2.0f);
        g.setColour (palette::panelFill);
        g.fillRoundedRectangle (panel, 6.0f);
        g.setColour (palette::panelOutline);
        g.drawRoundedRectangle (panel, 6.0f, 1.0f);
    }
}

void BrevaloRoomEditor::timerCallback()
{
    refresh();
    // Saved once the user has let go (half a second without a change), not at every step
    // of a drag.
    if (! juce::approximatelyEqual (scale, savedScale) && ++ticksSinceScaleChange >= kRefreshHz / 2)
    {
        WindowScaleSetting::save (scale);
        savedScale = scale;
    }
}

void BrevaloRoomEditor::refresh()
{
    const auto values = processorRef.parameters.plainValues();
    const auto settings = RoomSettings::fromParameterValues (values);

    // Host automation, OSC or a restored project may switch the geometry mode.
    if (settings.expertMode != expertOpen)
        showExpertPanel (settings.expertMode);

    // The room is worked out again only when a value that shapes it changed.
    const auto roomValues = roomShapeOf (values);
    const auto roomChanged = ! shownOnce || roomValues != shownRoomValues;

    // The figures change only when the worker publishes a response: they are copied then, not
    // at every tick.
    const auto published = processorRef.figuresPublishCount();
    const auto figuresChanged = ! shownOnce || published != shownFiguresCount;
    shownOnce = true;

    const auto binaural = settings.listener == 1;
    if (roomChanged)
    {
        shownRoomValues = roomValues;
        roomView.show (roomFor (settings, kViewSampleRate), settings.expertMode,
                       settings.micPair ? settings.micSpacing : 0.0,
                       binaural ? std::optional<double> (settings.headYaw) : std::nullopt);
    }
    listenerRow.refresh();
    // The spacing matters only for a pair, and the head hears at the microphone's place alone.
    if ((settings.micPair && ! binaural) != pairSpacingShown)
    {
        pairSpacingShown = settings.micPair && ! binaural;
        for (auto* part :
             std::initializer_list<juce::Component*> { &pairSpacingSlider.label, &pairSpacingSlider.slider })
        {
            part->setEnabled (pairSpacingShown);
            part->setAlpha (pairSpacingShown ? 1.0f : 0.45f);
        }
    }
    if (figuresChanged)
    {
        // Counted before the copy: a response landing in between is shown at the next tick.
        shownFiguresCount = published;
        const auto figures = processorRef.latestFigures();
        statusFigures = formatStatusLine (figures.lengthSeconds, figures.t60Seconds,
                                          static_cast<int> (figures.responseLevel), figures.wetGainDb);
        decayView.show (figures);
    }
    // With the head, a chosen HRTF file the worker could not use is told on the status line, the
    // reason in its tooltip; never in a dialog that stops the session.
    const auto use = binaural ? processorRef.hrtfUse() : SpatialRoomBuilder::HrtfUse::asChosen;
    statusLabel.setText (withHrtfNote (statusFigures, use, processorRef.getHrtfFile()), juce::dontSendNotification);
    statusLabel.setTooltip (use == SpatialRoomBuilder::HrtfUse::asChosen ? juce::String() : processorRef.hrtfStatus());
}

// Where every control sits. Rectangle's removeFrom* never takes more than is left, and
// reduced() never yields a negative size, so tiny windows degrade quietly.
void BrevaloRoomEditor::resized()
{
    const auto height = expertOpen ? kOpenHeight : kClosedHeight;
    // Only the corner, dragged by the user, says the user's scale; what a host gives does not.
    if (corner.isMouseButtonDown() && getWidth() > 0)
    {
        const auto dragged = juce::jlimit (
            WindowScaleSetting::kMinScale, WindowScaleSetting::kMaxScale,
            std::min (static_cast<float> (getWidth()) / kWidth, static_cast<float> (getHeight()) / height));
        if (! juce::approximatelyEqual (dragged, scale))
        {
            scale = dragged;
            ticksSinceScaleChange = 0;
            showScale();
        }
    }
    // The design is drawn at the user's scale, smaller where the window is smaller; a larger
    // window gives the design more room, so the content always fills the window.
    drawScale = WindowGeometry::drawScaleFor (scale, expertOpen, getLocalBounds());
    const auto contentWidth = std::max (kWidth, static_cast<int> (std::floor (getWidth() / drawScale)));
    const auto contentHeight = std::max (height, static_cast<int> (std::floor (getHeight() / drawScale)));
    content.setBounds (0, 0, contentWidth, contentHeight);
    content.setTransform (juce::AffineTransform::scale (drawScale));
    layOut (contentWidth, contentHeight);
    corner.setBounds (getWidth() - 16, getHeight() - 16, 16, 16);
}

void BrevaloRoomEditor::layOut (int width, int height)
{
    // 12-pixel margins all round.
    juce::Rectangle<int> area (12, 12, std::max (0, width - 24), std::max (0, height - 24));
    // Height beyond the design goes to the views.
    const auto extraHeight = std::max (0, height - (expertOpen ? kOpenHeight : kClosedHeight));

    auto titleRow = area.removeFromTop (28);
    sizeBox.setBounds (titleRow.removeFromRight (84).reduced (0, 2));
    titleRow.removeFromRight (8);
    levelBox.setBounds (titleRow.removeFromRight (124).reduced (0, 2));
    titleRow.removeFromRight (8);
    titleLabel.setBounds (titleRow);
    presetBox.setBounds (area.removeFromTop (30));
    area.removeFromTop (10);

    auto knobRow = area.removeFromTop (110);
    const auto columnWidth = knobRow.getWidth() / 5;
    for (auto* knob : { &sizeKnob, &distanceKnob, &dampingKnob, &mixKnob, &outputKnob })
    {
        auto column = knobRow.removeFromLeft (columnWidth).reduced (4, 0);
        knob->label.setBounds (column.removeFromTop (18));
        knob->slider.setBounds (column);
    }
    area.removeFromTop (8);

    auto controlRow = area.removeFromTop (28);
    perspectiveBox.setBounds (controlRow.removeFromLeft (130));
    controlRow.removeFromLeft (8);
    geometryButton.setBounds (controlRow.removeFromLeft (150));
    controlRow.removeFromLeft (8);
    rebuildButton.setBounds (controlRow.removeFromLeft (120));
    controlRow.removeFromLeft (8);
    takeOverButton.setBounds (controlRow);

    statusLabel.setBounds (area.removeFromTop (22));

    // The panel opens 4 pixels below the status line, the views follow 8 pixels below
    // whatever is above them: the room on the left, the decay on the right.
    if (expertOpen)
    {
        area.removeFromTop (4);
        expertPanel.setBounds (area.removeFromTop (304));
    }
    area.removeFromTop (8);
    auto views = area.removeFromTop (kViewsHeight + extraHeight);
    // The room takes its share of any width beyond the design.
    roomView.setBounds (views.removeFromLeft (juce::roundToInt (236.0 * views.getWidth() / (kWidth - 24))));
    views.removeFromLeft (8);
    decayView.setBounds (views);

    // The sound row 8 pixels below the views: two toggles and the pair's spacing on the
    // left, three small knobs on the right.
    area.removeFromTop (8);
    soundPanel.setBounds (area.removeFromTop (kSoundRowHeight));
    // The listener row 8 pixels below it.
    area.removeFromTop (8);
    listenerRow.setBounds (area.removeFromTop (kListenerRowHeight));
    auto sound = soundPanel.getLocalBounds().reduced (8, 6);
    auto switches = sound.removeFromLeft (264);
    lateTailToggle.button.setBounds (switches.removeFromTop (28));
    micPairToggle.button.setBounds (switches.removeFromTop (28));
    auto spacingRow = switches.removeFromTop (28);
    pairSpacingSlider.label.setBounds (spacingRow.removeFromLeft (88));
    pairSpacingSlider.slider.setBounds (spacingRow);
    sound.removeFromLeft (8);
    const auto soundColumn = sound.getWidth() / 3;
    for (auto* knob : { &preDelayKnob, &lowCutKnob, &highCutKnob })
    {
        auto column = sound.removeFromLeft (soundColumn);
        knob->label.setBounds (column.removeFromTop (16));
        knob->slider.setBounds (column);
    }

    if (! expertOpen)
        return;

    auto rows = expertPanel.getLocalBounds().reduced (8, 6);
    LabelledSlider* const order[] = { &lengthSlider,  &widthSlider, &heightSlider, &sourceXSlider, &sourceYSlider,
                                      &sourceZSlider, &micXSlider,  &micYSlider,   &micZSlider,    &orderSlider };
    for (size_t i = 0; i < std::size (order); ++i)
    {
        // Gaps set the extents, the source and the microphone apart from each other and
        // from the order.
        if (i == 3 || i == 6 || i == 9)
            rows.removeFromTop (4);
        auto row = rows.removeFromTop (28);
        order[i]->label.setBounds (row.removeFromLeft (88));
        order[i]->slider.setBounds (row);
    }
}
} // namespace nuvarel
