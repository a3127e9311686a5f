// What the window says and does: texts, the expert toggle and "expertMode", bindings in
// both directions, the status line and the rebuild button.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"
#include "StatusLine.h"

#include <gtest/gtest.h>
#include <mutex>

using editortest::openEditor;
using editortest::pumpUntil;
using editortest::utf8;

namespace
{
constexpr auto kNoOsc = BrevaloRoomProcessor::OscListening::off;

/** What the host hears about one parameter, in order: values, and gestures as "begin" and
    "end" among the values in events(). */
class HostLog : public juce::AudioProcessorListener
{
public:
    HostLog (BrevaloRoomProcessor& p, const char* id)
        : processor (p),
          index (p.apvts.getParameter (id)->getParameterIndex())
    {
        processor.addListener (this);
    }
    ~HostLog() override { processor.removeListener (this); }

    std::vector<float> values()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return received;
    }
    std::vector<juce::String> events()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return log;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock (mutex);
        received.clear();
        log.clear();
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (parameterIndex != index)
            return;
        received.push_back (newValue);
        log.push_back (juce::String (newValue, 2));
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (parameterIndex == index)
            log.push_back ("begin");
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        if (parameterIndex == index)
            log.push_back ("end");
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    BrevaloRoomProcessor& processor;
    const int index;
    std::mutex mutex;
    std::vector<float> received;
    std::vector<juce::String> log;
};

/** Counts clicks that actually reached a button. */
struct ClickCounter : juce::Button::Listener
{
    int clicks = 0;
    void buttonClicked (juce::Button*) override { ++clicks; }
};

void click (juce::Button& button)
{
    ClickCounter counter;
    button.addListener (&counter);
    button.triggerClick();
    pumpUntil ([&] { return counter.clicks == 1; }, 2000);
    button.removeListener (&counter);
}

float plain (BrevaloRoomProcessor& p, const char* id) { return getParamPlain (p.apvts, id); }

/** Sets a parameter the way host automation does: from a thread of its own. */
void setFromHostThread (BrevaloRoomProcessor& p, const char* id, float plainValue)
{
    std::thread host ([&] { setParamPlain (p.apvts, id, plainValue); });
    host.join();
}

/** A legal value at a given fraction of a parameter's range. */
float valueAt (BrevaloRoomProcessor& p, const char* id, float fraction)
{
    const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (fraction));
}
} // namespace

TEST (Editor, CaptionsAndTooltipsReadExactly)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    EXPECT_EQ (ui.title().getText(), "Nuvarel");
    EXPECT_FLOAT_EQ (ui.title().getFont().getHeight(), 22.0f);
    EXPECT_EQ (ui.title().getFont().getTypefaceStyle(), "Regular");
    EXPECT_EQ (ui.title().findColour (juce::Label::textColourId).getARGB(), 0xffedeae2u);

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
    auto knobs = ui.knobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        EXPECT_EQ (knobs[i].label.getText(), utf8 (knobTexts[i].caption));
        EXPECT_EQ (knobs[i].label.getJustificationType(), juce::Justification (juce::Justification::centred));
        EXPECT_EQ (knobs[i].slider.getTooltip(), utf8 (knobTexts[i].tooltip)) << knobs[i].parameterId;
        EXPECT_EQ (knobs[i].slider.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
        EXPECT_EQ (knobs[i].slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_EQ (knobs[i].slider.getTextBoxWidth(), 56);
        EXPECT_EQ (knobs[i].slider.getTextBoxHeight(), 18);
        EXPECT_TRUE (knobs[i].slider.isTextBoxEditable());
    }

    const char* const expertCaptions[] = { "Lengte (m)", "Breedte (m)", "Hoogte (m)", "Bron X", "Bron Y",
                                           "Bron Z",     "Mic X",       "Mic Y",      "Mic Z",  "Orde" };
    auto rows = ui.expertRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].label.getText(), expertCaptions[i]);
        EXPECT_EQ (rows[i].label.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
        EXPECT_EQ (rows[i].slider.getTooltip(), "") << rows[i].parameterId;
        EXPECT_EQ (rows[i].slider.getSliderStyle(), juce::Slider::LinearHorizontal);
        EXPECT_EQ (rows[i].slider.getTextBoxPosition(), juce::Slider::TextBoxRight);
        EXPECT_EQ (rows[i].slider.getTextBoxWidth(), 64);
        EXPECT_EQ (rows[i].slider.getTextBoxHeight(), 20);
        EXPECT_TRUE (rows[i].slider.isTextBoxEditable());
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
    ASSERT_EQ (ui.preset().getNumItems(), 10);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (ui.preset().getItemText (i), juce::String (nuvarel::kPresetDisplayNames[static_cast<size_t> (i)]));
        EXPECT_EQ (ui.preset().getItemId (i), i + 1);
    }
    EXPECT_EQ (ui.preset().getText(), "Studio A");

    EXPECT_EQ (ui.perspective().getTooltip(), utf8 (u8"Stage = vóór de bron. Backstage = vanuit de zaal."));
    ASSERT_EQ (ui.perspective().getNumItems(), 2);
    EXPECT_EQ (ui.perspective().getItemText (0), "Stage");
    EXPECT_EQ (ui.perspective().getItemId (0), 1);
    EXPECT_EQ (ui.perspective().getItemText (1), "Backstage");
    EXPECT_EQ (ui.perspective().getItemId (1), 2);
    EXPECT_EQ (ui.perspective().getText(), "Stage");

    EXPECT_EQ (ui.geometry().getButtonText(), utf8 (u8"Geometrie…"));
    EXPECT_EQ (ui.geometry().getTooltip(), "");
    EXPECT_EQ (ui.rebuild().getButtonText(), "IR vernieuwen");
    EXPECT_EQ (ui.rebuild().getTooltip(), utf8 (u8"Forceer opnieuw berekenen van de impulse response."));

    EXPECT_EQ (ui.status().getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (ui.status().findColour (juce::Label::textColourId).getARGB(), 0xffb9bcc1u);
}

TEST (Editor, HoveringAControlShowsItsTooltip)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    juce::TooltipWindow* tooltips = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* window = dynamic_cast<juce::TooltipWindow*> (child))
            tooltips = window;
    ASSERT_NE (tooltips, nullptr);

    // A real window under a real (virtual) pointer, as in a host.
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    editor->toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor->isShowing() && juce::Process::isForegroundProcess(); }, 5000));

    // The pointer arrives over the perspective box, as the window system reports it.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto where = ui.perspective().getBounds().getCentre().toFloat();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, {}, 0.0f, 0.0f,
                            juce::Time::currentTimeMillis());
    EXPECT_TRUE (pumpUntil ([&] { return tooltips->isVisible(); }, 5000));
    EXPECT_EQ (tooltips->getTipFor (ui.perspective()), utf8 (u8"Stage = vóór de bron. Backstage = vanuit de zaal."));
    // Drawn inside the window, next to the pointer.
    EXPECT_TRUE (editor->getLocalBounds().contains (tooltips->getBounds()));

    editor->removeFromDesktop();
}

TEST (Editor, GeometryButtonTogglesTextSizeAndExpertModeInOneGestureAndRebuilds)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    HostLog host (processor, "expertMode");

    click (ui.geometry());
    EXPECT_EQ (ui.geometry().getButtonText(), "Geometrie verbergen");
    EXPECT_EQ (editor->getHeight(), 864);
    EXPECT_TRUE (ui.panel().isVisible());
    EXPECT_EQ (plain (processor, "expertMode"), 1.0f);
    // The room that plays follows the geometry the window now draws.
    EXPECT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 1; }));

    click (ui.geometry());
    EXPECT_EQ (ui.geometry().getButtonText(), utf8 (u8"Geometrie…"));
    EXPECT_EQ (editor->getHeight(), 556);
    EXPECT_FALSE (ui.panel().isVisible());
    EXPECT_EQ (plain (processor, "expertMode"), 0.0f);

    EXPECT_EQ (host.events(), (std::vector<juce::String> { "begin", "1.00", "end", "begin", "0.00", "end" }));
}

TEST (Editor, OpeningTheWindowChangesNoParameterAndShowsThePanelAsExpertModeSays)
{
    for (const auto expert : { 1.0f, 0.0f })
    {
        SCOPED_TRACE (expert);
        BrevaloRoomProcessor processor (kNoOsc);
        setParamPlain (processor.apvts, "expertMode", expert);
        HostLog host (processor, "expertMode");

        auto editor = openEditor (processor);
        EditorInspector ui (*editor);
        EXPECT_EQ (plain (processor, "expertMode"), expert);
        EXPECT_EQ (ui.panel().isVisible(), expert > 0.5f);
        EXPECT_EQ (editor->getHeight(), expert > 0.5f ? 864 : 556);
        editortest::pump (100);
        EXPECT_TRUE (host.values().empty());
        editor.reset();
        EXPECT_EQ (plain (processor, "expertMode"), expert) << "closing changes nothing either";
    }
}

TEST (Editor, ThePanelFollowsExpertModeSetByTheHost)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    setFromHostThread (processor, "expertMode", 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ui.panel().isVisible() && editor->getHeight() == 864; }, 2000));
    EXPECT_EQ (ui.geometry().getButtonText(), "Geometrie verbergen");
    setFromHostThread (processor, "expertMode", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! ui.panel().isVisible() && editor->getHeight() == 556; }, 2000));
}

TEST (Editor, StatusLineShowsTheLatestResponseFromTheStartThenFollowsTheBuilds)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    EXPECT_EQ (ui.status().getText(), utf8 (u8"IR 0.00 s  ·  T60 0.00 s"));
    EXPECT_EQ (processor.getCompletedBuildCount(), 0);

    // "Studio A" at size 1 and 48 kHz: a 1 s response, T60 about 0.30 s.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 1; }));
    ASSERT_TRUE (pumpUntil ([&] { return ui.status().getText().startsWith ("IR 1.00"); }, 2000));
    const auto t60 = processor.latestFigures().t60Seconds;
    EXPECT_EQ (ui.status().getText(), utf8 (u8"IR 1.00 s  ·  T60 ") + juce::String (t60, 2) + " s");
    EXPECT_NEAR (t60, 0.30, 0.01);

    // The next room's length and T60 arrive together.
    setParamPlain (processor.apvts, "presetIndex", 2.0f);
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 2; }));
    const auto hall = processor.latestFigures();
    EXPECT_GT (hall.lengthSeconds, 1.5);
    ASSERT_TRUE (pumpUntil (
        [&] { return ui.status().getText() == formatStatusLine (hall.lengthSeconds, hall.t60Seconds); }, 2000));
    processor.releaseResources();
}

TEST (StatusLine, TwoDecimalsRoundedNoExponent)
{
    struct Case
    {
        double length, t60;
        const char* text;
    };
    const Case cases[] = {
        { 0.0, 0.0, u8"IR 0.00 s  ·  T60 0.00 s" },
        { 2.5, 1.234, u8"IR 2.50 s  ·  T60 1.23 s" },
        { 20.0, 12.3456, u8"IR 20.00 s  ·  T60 12.35 s" },
        { 1.0, 0.296, u8"IR 1.00 s  ·  T60 0.30 s" },
        { 1e-9, 1234567.0, u8"IR 0.00 s  ·  T60 1234567.00 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (nuvarel::formatStatusLine (c.length, c.t60), utf8 (c.text));
}

TEST (Editor, SlidersAndParametersFollowEachOther)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    auto rows = ui.knobs();
    for (auto& row : ui.expertRows())
        rows.push_back (row);
    for (auto& row : ui.soundRows())
        rows.push_back (row);

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.parameterId);
        const auto tolerance = [&] (float v) { return 1e-4f * std::max (1.0f, std::abs (v)); };

        // The user drags the control.
        const auto dragged = valueAt (processor, row.parameterId, 0.7f);
        row.slider.setValue (dragged, juce::sendNotificationSync);
        EXPECT_NEAR (plain (processor, row.parameterId), dragged, tolerance (dragged));

        // A remote controller on the message thread.
        const auto remote = valueAt (processor, row.parameterId, 0.2f);
        setParamPlain (processor.apvts, row.parameterId, remote);
        EXPECT_NEAR (row.slider.getValue(), remote, tolerance (remote));

        // Host automation from another thread arrives asynchronously.
        const auto automated = valueAt (processor, row.parameterId, 0.45f);
        setFromHostThread (processor, row.parameterId, automated);
        EXPECT_TRUE (
            pumpUntil ([&] { return std::abs (row.slider.getValue() - automated) <= tolerance (automated); }, 2000))
            << "slider at " << row.slider.getValue() << ", parameter at " << automated;
    }
}

TEST (Editor, ComboBoxesAndChoiceParametersFollowEachOther)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    struct Case
    {
        juce::ComboBox& box;
        const char* parameterId;
        int pickedId;
        float remoteIndex;
        float automatedIndex;
    };
    const Case cases[] = { { ui.preset(), "presetIndex", 4, 7.0f, 9.0f },
                           { ui.perspective(), "filterMode", 2, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameterId);
        c.box.setSelectedId (c.pickedId, juce::sendNotificationSync);
        EXPECT_EQ (plain (processor, c.parameterId), float (c.pickedId - 1));

        setParamPlain (processor.apvts, c.parameterId, c.remoteIndex);
        EXPECT_EQ (c.box.getSelectedId(), int (c.remoteIndex) + 1);

        setFromHostThread (processor, c.parameterId, c.automatedIndex);
        EXPECT_TRUE (pumpUntil ([&] { return c.box.getSelectedId() == int (c.automatedIndex) + 1; }, 2000));
    }
    EXPECT_EQ (ui.preset().getText(), "Warehouse");
    EXPECT_EQ (ui.perspective().getText(), "Backstage");
}

TEST (Editor, SwitchesAndToggleParametersFollowEachOther)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    auto spacing = ui.soundRows()[0];

    for (auto& toggle : ui.toggles())
    {
        SCOPED_TRACE (toggle.parameterId);
        HostLog host (processor, toggle.parameterId);
        EXPECT_FALSE (toggle.button.getToggleState());

        // A click switches the parameter in one gesture.
        click (toggle.button);
        EXPECT_EQ (plain (processor, toggle.parameterId), 1.0f);
        EXPECT_EQ (host.events(), (std::vector<juce::String> { "begin", "1.00", "end" }));

        setParamPlain (processor.apvts, toggle.parameterId, 0.0f);
        EXPECT_FALSE (toggle.button.getToggleState());

        setFromHostThread (processor, toggle.parameterId, 1.0f);
        EXPECT_TRUE (pumpUntil ([&] { return toggle.button.getToggleState(); }, 2000));
    }

    // The spacing takes part only with the pair on, whoever switches it.
    EXPECT_TRUE (pumpUntil ([&] { return spacing.slider.isEnabled(); }, 2000));
    setFromHostThread (processor, "micPair", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! spacing.slider.isEnabled() && ! spacing.label.isEnabled(); }, 2000));
}

TEST (Editor, RebuildClickedTwiceDuringABuildRequestsExactlyOneMore)
{
    testsupport::BuildGate gate; // outlives the worker it holds
    BrevaloRoomProcessor processor (kNoOsc);
    gate.attach (processor);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    click (ui.rebuild());
    ASSERT_TRUE (gate.waitUntilStarted (1));

    click (ui.rebuild());
    click (ui.rebuild());
    gate.release();

    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 2; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_EQ (processor.getCompletedBuildCount(), 2);
    EXPECT_EQ (gate.startedCount(), 2);
}

// "Ruimte overnemen" puts the preset's room, Size and Distance applied, into the expert
// fields, one host gesture per field; a room past the fields' limit is held to it, the source
// and the microphone inside it.
TEST (EditorBehaviour, TakingOverThePresetsRoomFillsTheExpertFields)
{
    const struct
    {
        float preset, size;
        bool clamped;
    } cases[] = { { 0.0f, 1.43f, false }, { 2.0f, 1.48f, true } };
    for (const auto& c : cases)
    {
        BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
        setParamPlain (processor.apvts, "presetIndex", c.preset);
        setParamPlain (processor.apvts, "roomSize", c.size);
        auto settings = processor.currentRoomSettings();
        const auto room = roomFor (settings, 48000.0);
        auto editor = editortest::openEditor (processor);
        EditorInspector ui (*editor);
        EXPECT_FALSE (ui.takeOver().isVisible());
        ui.geometry().triggerClick();
        ASSERT_TRUE (editortest::pumpUntil ([&] { return ui.takeOver().isVisible(); }, 2000));

        int gestures = 0;
        struct Counter : juce::AudioProcessorListener
        {
            int& count;
            explicit Counter (int& c)
                : count (c)
            {
            }
            void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
            void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
            void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++count; }
        } counter (gestures);
        processor.addListener (&counter);
        ui.takeOver().triggerClick();
        editortest::pump (50);
        processor.removeListener (&counter);
        EXPECT_EQ (gestures, 9);

        const auto taken = roomFor (processor.currentRoomSettings(), 48000.0);
        for (const auto& [param, field] : kPlacementFields)
        {
            const auto expected = std::min (room.*field, 60.0);
            if (! c.clamped || param == Param::length || param == Param::width || param == Param::height)
            {
                EXPECT_NEAR (taken.*field, expected, 0.01) << specOf (param).id;
            }
        }
        for (const auto& [position, extent] : { std::pair { taken.sourceX, taken.length },
                                                { taken.micX, taken.length },
                                                { taken.sourceY, taken.width },
                                                { taken.micY, taken.width },
                                                { taken.sourceZ, taken.height },
                                                { taken.micZ, taken.height } })
            EXPECT_LE (position, extent - 0.099);
    }
}
