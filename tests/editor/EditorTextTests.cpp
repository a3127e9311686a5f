// What the window says: captions, tooltips and the status line.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"
#include "StatusLine.h"

#include <gtest/gtest.h>

#include <limits>

using editortest::openEditor;
using editortest::pumpUntil;
using editortest::utf8;

namespace
{
// Every test builds its processor with OSC listening off, so no test depends on OSC reception.
constexpr auto kNoOsc = BrevaloRoomProcessor::OscListening::off;
} // namespace

// Checks the editor's visible captions, tooltips and text-box layout against fixed literals, so
// any change of wording or layout there has to be made here too.
TEST (Editor, CaptionsAndTooltipsReadExactly)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    // The title must read exactly, at a height of 22 in the regular style; the colour is compared
    // as a full ARGB value, alpha included.
    EXPECT_EQ (ui.title().getText(), "Nuvarel");
    EXPECT_FLOAT_EQ (ui.title().getFont().getHeight(), 22.0f);
    EXPECT_EQ (ui.title().getFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ (ui.title().findColour (juce::Label::textColourId).getARGB(), 0xffedeae2u);

    // Pairs a caption with its tooltip; the tables below are matched to controls by position.
    struct Texts
    {
        const char* caption;
        const char* tooltip;
    };
    const Texts knobTexts[] = {
        { "Size", u8"Schaal van de gekozen ruimte. Niet meer, niet minder." },
        { "Afstand", u8"Afstand bron–microfoon langs de zaal. Dichterbij = directer." },
        { "Demping", u8"Hoe levend de wanden zijn. 1.0 = preset; lager langer, hoger korter." },
        { "Mix", u8"Dry/wet. Begin rond 35%." },
        { "Output", u8"Uitgangsniveau in dB." },
    };
    // knobs[i] is paired with knobTexts[i], so the table's order must follow the order in which
    // the inspector returns the knobs.
    auto knobs = ui.knobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        EXPECT_EQ (knobs[i].label.getText(), utf8 (knobTexts[i].caption));
        // Knob captions are centred, while the expert rows below use centredLeft.
        EXPECT_EQ (knobs[i].label.getJustificationType(), juce::Justification (juce::Justification::centred));
        // The parameter id is streamed into the failure message, naming the knob whose tooltip
        // differs.
        EXPECT_EQ (knobs[i].slider.getTooltip(), utf8 (knobTexts[i].tooltip)) << knobs[i].parameterId;
        EXPECT_EQ (knobs[i].slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knobs[i].slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        // Knob text boxes are 56 by 18, narrower and lower than the expert rows' 64 by 20.
        EXPECT_EQ (knobs[i].slider.getTextBoxWidth(), 56);
        EXPECT_EQ (knobs[i].slider.getTextBoxHeight(), 18);
        EXPECT_TRUE (knobs[i].slider.isTextBoxEditable());
    }

    // Expert rows in the order the inspector lists them: room extents, then source, then
    // microphone, then order.
    const char* const expertCaptions[] = { "Lengte (m)", "Breedte (m)", "Hoogte (m)", "Bron X", "Bron Y",
                                           "Bron Z",     "Mic X",       "Mic Y",      "Mic Z",  "Orde" };
    auto rows = ui.expertRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].label.getText(), expertCaptions[i]);
        EXPECT_EQ (rows[i].label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        // Expert sliders carry no tooltip, so adding one fails here.
        EXPECT_EQ (rows[i].slider.getTooltip(), "") << rows[i].parameterId;
        EXPECT_EQ (rows[i].slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (rows[i].slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (rows[i].slider.getTextBoxWidth(), 64);
        EXPECT_EQ (rows[i].slider.getTextBoxHeight(), 20);
        EXPECT_TRUE (rows[i].slider.isTextBoxEditable());
        // Every expert slider must sit directly in ui.panel(), not in a component nested inside
        // it.
        EXPECT_EQ (rows[i].slider.getParentComponent(), &ui.panel());
    }

    // The sound row: switches, the pair's spacing as a row, small knobs with wider boxes.
    const Texts toggleTexts[] = {
        { "Late staart", u8"Diffuse galmstaart waar de reflecties uitdunnen. Voller en langer." },
        { "Mic-paar", u8"Twee microfoons in plaats van één: stereo uit de ruimte zelf." },
    };
    auto toggles = ui.toggles();
    for (size_t i = 0; i < toggles.size(); ++i)
    {
        // The caption is the toggle's own button text, and each toggle must sit in the sound
        // panel.
        EXPECT_EQ (toggles[i].button.getButtonText(), utf8 (toggleTexts[i].caption));
        EXPECT_EQ (toggles[i].button.getTooltip(), utf8 (toggleTexts[i].tooltip));
        EXPECT_EQ (toggles[i].button.getParentComponent(), &ui.soundPanel());
    }
    const Texts soundTexts[] = {
        { "Afstand paar", u8"Afstand tussen de twee microfoons. Breder = ruimer stereobeeld." },
        { "Pre-delay", u8"Tijd tot de galm inzet. 10–30 ms houdt zang helder." },
        { "Low cut", u8"Haalt laag uit de galm. Rond 150 Hz blijft de mix strak." },
        { "High cut", u8"Dempt hoog in de galm. Lager = warmer en verder weg." },
    };
    auto sound = ui.soundRows();
    for (size_t i = 0; i < sound.size(); ++i)
    {
        // Only the first sound row, the pair's spacing, is a linear slider with its box to the
        // right; the others are rotary with the box below, and all four boxes are 64 wide.
        const auto isKnob = i > 0;
        EXPECT_EQ (sound[i].label.getText(), utf8 (soundTexts[i].caption));
        EXPECT_EQ (sound[i].slider.getTooltip(), utf8 (soundTexts[i].tooltip)) << sound[i].parameterId;
        EXPECT_EQ (sound[i].slider.getSliderStyle(),
                   isKnob ? juce::Slider::RotaryHorizontalVerticalDrag : juce::Slider::LinearHorizontal);
        EXPECT_EQ (sound[i].slider.getTextBoxPosition(),
                   isKnob ? juce::Slider::TextBoxBelow : juce::Slider::TextBoxRight);
        EXPECT_EQ (sound[i].slider.getTextBoxWidth(), 64);
        EXPECT_TRUE (sound[i].slider.isTextBoxEditable());
        EXPECT_EQ (sound[i].slider.getParentComponent(), &ui.soundPanel());
    }

    EXPECT_EQ (ui.preset().getTooltip(), utf8 (u8"Kies de ruimte. Alles andere kalibreert hierop."));
    // ASSERT stops the test here, so the loop below only runs when there are exactly ten items.
    ASSERT_EQ (ui.preset().getNumItems(), 10);
    for (int i = 0; i < 10; ++i)
    {
        // Item i must show the i-th entry of nuvarel::kPresetDisplayNames.
        EXPECT_EQ (ui.preset().getItemText (i), juce::String (nuvarel::kPresetDisplayNames[static_cast<size_t> (i)]));
        // IDs run from 1, because a JUCE ComboBox reserves 0 for no selection; item 0 has id 1.
        EXPECT_EQ (ui.preset().getItemId (i), i + 1);
    }
    // A fresh processor's preset box shows Studio A.
    EXPECT_EQ (ui.preset().getText(), "Studio A");

    EXPECT_EQ (ui.perspective().getTooltip(), utf8 (u8"Stage = vóór de bron. Backstage = vanuit de zaal."));
    ASSERT_EQ (ui.perspective().getNumItems(), 2);
    EXPECT_EQ (ui.perspective().getItemText (0), "Stage");
    EXPECT_EQ (ui.perspective().getItemId (0), 1);
    EXPECT_EQ (ui.perspective().getItemText (1), "Backstage");
    EXPECT_EQ (ui.perspective().getItemId (1), 2);
    // Stage, with id 1, is the perspective a fresh processor shows.
    EXPECT_EQ (ui.perspective().getText(), "Stage");

    EXPECT_EQ (ui.geometry().getButtonText(), utf8 (u8"Geometrie…"));
    // The geometry button has no tooltip, unlike the rebuild button.
    EXPECT_EQ (ui.geometry().getTooltip(), "");
    EXPECT_EQ (ui.rebuild().getButtonText(), "IR vernieuwen");
    EXPECT_EQ (ui.rebuild().getTooltip(), utf8 (u8"Forceer opnieuw berekenen van de impulse response."));

    EXPECT_EQ (ui.status().getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    // The status line is left-aligned and has a text colour of its own, different from the
    // title's.
    EXPECT_EQ (ui.status().findColour (juce::Label::textColourId).getARGB(), 0xffb9bcc1u);
}

TEST (Editor, HoveringAControlShowsItsTooltip)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    juce::TooltipWindow* tooltips = nullptr;
    // The tooltip window is looked for only among the editor's direct children, so the editor must
    // own one.
    for (auto* child : editor->getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            tooltips = window;
    ASSERT_NE (tooltips, nullptr);

    // A real window under a real (virtual) pointer, as in a host.
    editor->setTopLeftPosition (40, 40);
    // Style flags 0 give a plain desktop window with no native title bar.
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    // Tooltips need a showing window in a foreground process, so the test waits for both before it
    // moves the pointer.
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing() && juce::Process::isForegroundProcess(); }, 5000));

    // The pointer arrives over the perspective box, as the window system reports it.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // The box centre is in editor coordinates, which is what the peer takes, since the editor is
    // its top-level component.
    const auto where = ui.perspective().getBounds().getCentre().toFloat();
    // Empty modifiers mean no button is down, so this is a plain move that starts a hover, not a
    // click.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, {}, 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    // The tooltip window appears only after its hover delay, so the message loop is pumped until
    // it shows.
    EXPECT_TRUE (pumpUntil ([&] { return tooltips->isVisible(); }, 5000));
    EXPECT_EQ (tooltips->getTipFor (ui.perspective()), utf8 (u8"Stage = vóór de bron. Backstage = vanuit de zaal."));
    // Drawn inside the window, next to the pointer.
    EXPECT_TRUE (editor->getLocalBounds().contains (tooltips->getBounds()));

    // Takes the window off the desktop before the editor is destroyed at the end of the scope.
    editor->removeFromDesktop();
}

TEST (Editor, StatusLineShowsTheLatestResponseFromTheStartThenFollowsTheBuilds)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    // Before any build the line shows zero figures, each with two decimals.
    EXPECT_EQ (ui.status().getText(), utf8 (u8"IR 0.00 s  ·  T60 0.00 s"));
    EXPECT_EQ (processor.getCompletedBuildCount(), 0);

    // "Studio A" at size 1 and 48 kHz: a 1 s response, T60 about 0.30 s.
    processor.prepareToPlay (48000.0, 512);
    // The build finishing and the label showing it are separate steps, so the test waits first on
    // the processor's count and then on the label.
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 1; }));
    ASSERT_TRUE (pumpUntil ([&] { return ui.status().getText().startsWith ("IR 1.00"); }, 2000));
    const auto t60 = processor.latestFigures().t60Seconds;
    // juce::String (t60, 2) writes two decimals, the same form that the status line uses.
    EXPECT_EQ (ui.status().getText(), utf8 (u8"IR 1.00 s  ·  T60 ") + juce::String (t60, 2) + " s");
    EXPECT_NEAR (t60, 0.30, 0.01);

    // The next room's length and T60 arrive together.
    setParamPlain (processor.apvts, "presetIndex", 2.0f);
    // Preset index 2 is set as a plain value; its room is expected to give a response longer than
    // 1.5 s.
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 2; }));
    const auto hall = processor.latestFigures();
    EXPECT_GT (hall.lengthSeconds, 1.5);
    // The label is compared with formatStatusLine itself, so only a line holding both new figures
    // matches; one new figure with one old never does.
    ASSERT_TRUE (pumpUntil (
        [&] { return ui.status().getText() == formatStatusLine (hall.lengthSeconds, hall.t60Seconds); }, 2000));
    processor.releaseResources();
}

TEST (StatusLine, TwoDecimalsRoundedNoExponent)
{
    struct Case
    {
        double length, t60;
        int responseLevel; // the wet gain is shown under Physical (1) and Matched (2)
        double wetGainDb;
        const char* text;
    };
    // Worked: 1.234 gives "1.23", 12.3456 gives "12.35", 0.296 gives "0.30", 1e-9 gives "0.00",
    // and 1234567 stays in fixed point. Level 0 leaves out the wet gain even at 14 dB; levels 1
    // and 2 add it with a sign and one decimal (0 gives "+0.0", -6.249 gives "-6.2"); a NaN gain
    // drops the part altogether.
    const Case cases[] = {
        { 0.0, 0.0, 0, 0.0, u8"IR 0.00 s  ·  T60 0.00 s" },
        { 2.5, 1.234, 0, 14.0, u8"IR 2.50 s  ·  T60 1.23 s" },
        { 20.0, 12.3456, 0, 0.0, u8"IR 20.00 s  ·  T60 12.35 s" },
        { 1.0, 0.296, 0, 0.0, u8"IR 1.00 s  ·  T60 0.30 s" },
        { 1e-9, 1234567.0, 0, 0.0, u8"IR 0.00 s  ·  T60 1234567.00 s" },
        { 2.5, 1.234, 1, 0.0, u8"IR 2.50 s  ·  T60 1.23 s  ·  Nat +0.0 dB" },
        { 2.5, 1.234, 2, -6.249, u8"IR 2.50 s  ·  T60 1.23 s  ·  Nat -6.2 dB" },
        { 2.5, 1.234, 2, std::numeric_limits<double>::quiet_NaN(), u8"IR 2.50 s  ·  T60 1.23 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nuvarel::formatStatusLine (c.length, c.t60, c.responseLevel, c.wetGainDb), utf8 (c.text));
}
