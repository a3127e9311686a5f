// What the window does: the expert toggle and "expertMode", bindings in both directions, the
// rebuild button and taking over the preset's room.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>
#include <mutex>

using editortest::openEditor;
using editortest::pumpUntil;
using editortest::utf8;

namespace
{
// Every processor in these tests is built with OSC listening off.
constexpr auto kNoOsc = BrevaloRoomProcessor::OscListening::off;

/** What the host hears about one parameter, in order: values, and gestures as "begin" and
    "end" among the values in events(). */
class HostLog : public juce::AudioProcessorListener
{
public:
    // Resolves the id to the parameter's host index once, then listens to every change the
    // processor reports. Callbacks for other indices are dropped under the lock.
    HostLog (BrevaloRoomProcessor& p, const char* id)
        : processor (p),
          index (p.apvts.getParameter (id)->getParameterIndex())
    {
        processor.addListener (this);
    }
    // Unregisters before the log's members are destroyed, so no callback arrives into a destroyed
    // object.
    ~HostLog() override { processor.removeListener (this); }

    // Returns a copy taken under the lock, because callbacks can come from a host thread while the
    // test reads.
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

    // Logs values to two decimals, so 1.0 appears as "1.00", the form the expected event sequences
    // use.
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

// Pumps events until the temporary listener has seen exactly one click, with 2000 as the limit
// passed to pumpUntil, so the button's effects have run before the caller checks them. The
// listener is removed before it goes out of scope.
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
    // Joining at once keeps the captured references valid and finishes the set before return. The
    // editor still sees the change only later, so callers poll with pumpUntil.
    std::thread host ([&] { setParamPlain (p.apvts, id, plainValue); });
    host.join();
}

/** A legal value at a given fraction of a parameter's range. */
float valueAt (BrevaloRoomProcessor& p, const char* id, float fraction)
{
    // Maps the fraction through the range and then snaps it, so stepped or skewed ranges still get
    // a value the parameter accepts.
    const auto& range = p.apvts.getParameter (id)->getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (fraction));
}
} // namespace

TEST (Editor, GeometryButtonTogglesTextSizeAndExpertModeInOneGestureAndRebuilds)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    HostLog host (processor, "expertMode");

    // The first click must set expertMode, show the panel and grow the window from 604 to 912. The
    // second click undoes all three.
    click (ui.geometry());
    EXPECT_EQ (ui.geometry().getButtonText(), "Geometrie verbergen");
    EXPECT_EQ (editor->getHeight(), 912);
    EXPECT_TRUE (ui.panel().isVisible());
    EXPECT_EQ (plain (processor, "expertMode"), 1.0f);
    // The room that plays follows the geometry the window now draws.
    EXPECT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 1; }));

    click (ui.geometry());
    EXPECT_EQ (ui.geometry().getButtonText(), utf8 (u8"Geometrie…"));
    EXPECT_EQ (editor->getHeight(), 604);
    EXPECT_FALSE (ui.panel().isVisible());
    EXPECT_EQ (plain (processor, "expertMode"), 0.0f);

    // Exactly two gestures, each holding a single value, show that each click reached the host as
    // one change.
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
        EXPECT_EQ (editor->getHeight(), expert > 0.5f ? 912 : 604);
        // Gives any deferred update time to reach the host before the log is checked for being
        // empty.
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

    // Set from another thread, so the test polls until the panel, the height and the button text
    // have caught up.
    setFromHostThread (processor, "expertMode", 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ui.panel().isVisible() && editor->getHeight() == 912; }, 2000));
    EXPECT_EQ (ui.geometry().getButtonText(), "Geometrie verbergen");
    setFromHostThread (processor, "expertMode", 0.0f);
    EXPECT_TRUE (pumpUntil ([&] { return ! ui.panel().isVisible() && editor->getHeight() == 604; }, 2000));
}

TEST (Editor, SlidersAndParametersFollowEachOther)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);

    // Gathers knob, expert and sound rows, so every slider-bound parameter is tried from all three
    // directions.
    auto rows = ui.knobs();
    for (auto& row : ui.expertRows())
        rows.push_back (row);
    for (auto& row : ui.soundRows())
        rows.push_back (row);

    for (auto& row : rows)
    {
        SCOPED_TRACE (row.parameterId);
        // Relative tolerance of 1e-4, never under 1e-4 absolute, so small float differences
        // between slider and parameter pass for large values too.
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
        // Combo ids start at 1 while choice indices start at 0, so id 4 means index 3.
        c.box.setSelectedId (c.pickedId, juce::sendNotificationSync);
        EXPECT_EQ (plain (processor, c.parameterId), float (c.pickedId - 1));

        setParamPlain (processor.apvts, c.parameterId, c.remoteIndex);
        EXPECT_EQ (c.box.getSelectedId(), int (c.remoteIndex) + 1);

        setFromHostThread (processor, c.parameterId, c.automatedIndex);
        EXPECT_TRUE (pumpUntil ([&] { return c.box.getSelectedId() == int (c.automatedIndex) + 1; }, 2000));
    }
    // The last automated indices were 9 for the preset and 1 for filterMode, and the boxes must
    // show these items' names.
    EXPECT_EQ (ui.preset().getText(), "Warehouse");
    EXPECT_EQ (ui.perspective().getText(), "Backstage");
}

TEST (Editor, SwitchesAndToggleParametersFollowEachOther)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    // Taken before the loop; its slider and label are checked once every toggle has been switched
    // on.
    auto spacing = ui.soundRows()[0];

    for (auto& toggle : ui.toggles())
    {
        SCOPED_TRACE (toggle.parameterId);
        HostLog host (processor, toggle.parameterId);
        // Each toggle starts off in a fresh processor.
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
    // The first build is held at the gate, so the next two clicks land while it is still running.
    ASSERT_TRUE (gate.waitUntilStarted (1));

    click (ui.rebuild());
    click (ui.rebuild());
    gate.release();

    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 2; }));
    // Leaves time for any surplus build to start and finish, so the counts of 2 show that the two
    // clicks during the build became one request.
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
        // The preset's room at 48 kHz, captured before the takeover, is the reference the expert
        // fields are compared with.
        const auto room = roomFor (settings, 48000.0);
        auto editor = editortest::openEditor (processor);
        EditorInspector ui (*editor);
        // The takeover button is shown only while the geometry panel is open.
        EXPECT_FALSE (ui.takeOver().isVisible());
        ui.geometry().triggerClick();
        ASSERT_TRUE (editortest::pumpUntil ([&] { return ui.takeOver().isVisible(); }, 2000));

        int gestures = 0;
        // Counts gesture begins only. One begin per written field is expected, nine in all.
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
        for (const auto& [param, field, inPlacement] : kPlacementFields)
        {
            // Each field is expected to hold the reference value, limited to 60.
            const auto expected = std::min (room.*field, 60.0);
            // For a clamped room only length, width and height are compared, because the positions
            // in it had to move to stay inside.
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
