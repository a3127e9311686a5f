// The room view, the decay view, the saved expert room, and a window that stays still while
// nothing changes.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"
#include "RoomGeometry.h"
#include "StatusLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

using editortest::openEditor;
using editortest::pump;
using editortest::pumpUntil;
using editortest::utf8;

namespace
{
// Every test here builds its processor with OSC listening off.
constexpr auto kNoOsc = BrevaloRoomProcessor::OscListening::off;

// Returns the parameter with this id by reference; the id must exist, since the lookup result is
// dereferenced directly.
juce::RangedAudioParameter& parameter (BrevaloRoomProcessor& p, const char* id) { return *p.apvts.getParameter (id); }

/** Gestures and values one parameter sends the host, as "begin", "end" and values. */
class GestureLog : public juce::AudioProcessorListener
{
public:
    // The index is looked up once, so that add() can drop the events of every other parameter.
    GestureLog (BrevaloRoomProcessor& p, const char* id)
        : processor (p),
          index (parameter (p, id).getParameterIndex())
    {
        // Registered for the log's whole lifetime and removed again in the destructor, so the
        // processor must outlive the log.
        processor.addListener (this);
    }
    ~GestureLog() override { processor.removeListener (this); }

    // Returns a copy taken under the lock, so a caller never reads the vector while a callback
    // appends to it.
    std::vector<juce::String> events()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return log;
    }

    // Values are logged as well, so a test can see that begin and end bracket them.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int i, float) override { add (i, "value"); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override { add (i, "begin"); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override { add (i, "end"); }
    // Required override; processor-wide changes are not logged.
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

private:
    void add (int i, const char* what)
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Callbacks for every parameter arrive here; only those for the watched index are kept.
        if (i == index)
            log.push_back (what);
    }

    BrevaloRoomProcessor& processor;
    const int index;
    // Guards log, because callbacks and events() may run on different threads.
    std::mutex mutex;
    std::vector<juce::String> log;
};

::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 24)
{
    // Compares red, green and blue, each within the tolerance, and ignores alpha. For example,
    // against a channel of 0x7f, values from 0x67 to 0x97 pass at tolerance 24. A failure message
    // prints both colours in hex.
    const juce::Colour e (expected);
    if (std::abs (actual.getRed() - e.getRed()) > tolerance || std::abs (actual.getGreen() - e.getGreen()) > tolerance
        || std::abs (actual.getBlue() - e.getBlue()) > tolerance)
        return ::testing::AssertionFailure() << "0x" << actual.toString() << " instead of 0x" << e.toString();
    return ::testing::AssertionSuccess();
}

juce::Colour pixel (const juce::Image& image, juce::Point<float> at)
{
    // The float position is rounded to the nearest whole pixel before the image is read.
    return image.getPixelAt (juce::roundToInt (at.x), juce::roundToInt (at.y));
}

/** Shows the window on the (virtual) screen, so that it paints and takes the pointer. */
void putOnScreen (BrevaloRoomEditor& editor)
{
    // Painting and pointer events need the window showing with the process in the foreground, so
    // the helper waits for both.
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (0);
    editor.setVisible (true);
    editor.toFront (true);
    ASSERT_TRUE (pumpUntil ([&] { return editor.isShowing() && juce::Process::isForegroundProcess(); }, 5000));
}

/** One press, drag and release of the left button, as the window system reports them. */
void drag (BrevaloRoomEditor& editor, juce::Point<float> from, juce::Point<float> to)
{
    // Events go through the peer, so positions are in the editor's coordinates, not in a child's.
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    // Each event is stamped 20 ms after the one before, so they keep their order and read as
    // separate moves.
    auto time = juce::Time::currentTimeMillis();
    const auto send = [&] (juce::Point<float> where, bool pressed)
    {
        const auto buttons =
            pressed ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 20);
        // Pumping after each event lets the message loop deliver it before the next one is sent.
        pump (10);
    };
    // A move with no button down first puts the pointer over the start point, so the press lands
    // where a real pointer would already be.
    send (from, false);
    send (from, true);
    // Four pressed moves at quarter steps, the last one at the end point; from x 100 to 140 they
    // land at 110, 120, 130 and 140.
    for (int step = 1; step <= 4; ++step)
        send (from + (to - from) * (static_cast<float> (step) / 4.0f), true);
    // The release at the end point closes the drag.
    send (to, false);
}
} // namespace

TEST (RoomView, DrawsSourceAndMicrophoneWhereTheyStandToScale)
{
    struct Room
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        // Extents and positions in metres, with x along the length, y across the room and z up.
        float length, width, height, source[3], mic[3];
    };
    // Studio A as its preset places it (the microphone "Distance" 8 m down the room, held
    // 0.3 m off the back wall), and an expert room.
    const Room rooms[] = {
        { "Studio A", {}, 8.0f, 6.0f, 3.5f, { 2.0f, 3.0f, 1.5f }, { 7.7f, 3.0f, 1.5f } },
        { "expert",
          { { "expertMode", 1.0f },
            { "length", 20.0f },
            { "width", 10.0f },
            { "height", 5.0f },
            { "sourceX", 4.0f },
            { "sourceY", 2.5f },
            { "sourceZ", 1.0f },
            { "micX", 15.0f },
            { "micY", 7.0f },
            { "micZ", 3.5f } },
          20.0f,
          10.0f,
          5.0f,
          { 4.0f, 2.5f, 1.0f },
          { 15.0f, 7.0f, 3.5f } },
    };
    for (const auto& room : rooms)
    {
        SCOPED_TRACE (room.name);
        BrevaloRoomProcessor processor (kNoOsc);
        // The parameters are set before the editor opens, so the view starts from these values.
        for (const auto& [id, value] : room.settings)
            setParamPlain (processor.apvts, id, value);
        auto editor = openEditor (processor);
        EditorInspector ui (*editor);
        auto& view = ui.roomView();

        // One scale for all three extents; the elevation under the plan.
        const auto plan = view.planArea();
        const auto elevation = view.elevationArea();
        // One scale in pixels per metre, the plan's width over the room's length. A 320-pixel plan
        // for Studio A's 8 m would give 40 px/m.
        const auto scale = plan.getWidth() / room.length;
        EXPECT_GT (scale, 3.0f);
        // The plan's height must be the width in metres at that same scale, so the drawing keeps
        // the room's proportions.
        EXPECT_NEAR (plan.getHeight(), room.width * scale, 0.01f);
        EXPECT_NEAR (elevation.getHeight(), room.height * scale, 0.01f);
        EXPECT_EQ (elevation.getX(), plan.getX());
        EXPECT_EQ (elevation.getWidth(), plan.getWidth());
        // The elevation lies wholly below the plan, and both lie inside the view.
        EXPECT_GT (elevation.getY(), plan.getBottom());
        EXPECT_TRUE (view.getLocalBounds().toFloat().contains (plan.getUnion (elevation)));

        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        // In the plan, x runs right from the top-left corner and y runs down.
        const auto inPlan = [&] (const float* p)
        { return plan.getTopLeft() + juce::Point<float> (p[0], p[1]) * scale; };
        // In the elevation, height is drawn up from the bottom edge: at 40 px/m, z = 1.5 m lies 60
        // px above it.
        const auto inElevation = [&] (const float* p)
        { return juce::Point<float> (elevation.getX() + p[0] * scale, elevation.getBottom() - p[2] * scale); };
        // The source is sampled in both drawings against one colour, the microphone against
        // another.
        EXPECT_TRUE (colourNear (pixel (image, inPlan (room.source)), 0xff7fa3c0)) << "source in the plan";
        EXPECT_TRUE (colourNear (pixel (image, inElevation (room.source)), 0xff7fa3c0)) << "source in the elevation";
        EXPECT_TRUE (colourNear (pixel (image, inPlan (room.mic)), 0xffedeae2)) << "microphone in the plan";
        EXPECT_TRUE (colourNear (pixel (image, inElevation (room.mic)), 0xffedeae2)) << "microphone in the elevation";
        // Half a metre away from the source is the room's floor, not the marker.
        const float beside[] = { room.source[0] + 0.8f, room.source[1] + 0.8f, room.source[2] };
        // The point is 0.8 m off in both x and y, at the same height.
        EXPECT_FALSE (colourNear (pixel (image, inPlan (beside)), 0xff7fa3c0));
    }
}

TEST (RoomView, APairIsDrawnAsItsTwoMicrophonesWherePairRoomsForPutsThem)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    // Studio A with the microphone 4 m from the source, and a small expert room.
    const Case cases[] = {
        { "Studio A", { { "distance", 4.0f }, { "micSpacing", 1.0f } } },
        { "expert",
          { { "expertMode", 1.0f },
            { "length", 6.0f },
            { "width", 4.0f },
            { "height", 3.0f },
            { "sourceX", 1.5f },
            { "sourceY", 2.0f },
            { "sourceZ", 1.2f },
            { "micX", 4.5f },
            { "micY", 2.0f },
            { "micZ", 1.2f },
            { "micSpacing", 2.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        BrevaloRoomProcessor processor (kNoOsc);
        for (const auto& [id, value] : c.settings)
            setParamPlain (processor.apvts, id, value);
        // The pair is switched on after the case's own settings, so the pair is laid out in the
        // room those settings give.
        setParamPlain (processor.apvts, "micPair", 1.0f);
        auto editor = openEditor (processor);
        EditorInspector ui (*editor);
        auto& view = ui.roomView();

        // The expected positions come from roomFor and pairRoomsFor on the processor's current
        // settings, and the view must match them exactly, not merely within a pixel.
        const auto settings = processor.parameters.roomSettings();
        const auto room = roomFor (settings, 48000.0);
        const auto pair = pairRoomsFor (room, settings.micSpacing);
        // ASSERT stops the test before two microphones are indexed if the view holds a different
        // count.
        ASSERT_EQ (view.microphones().size(), 2u);
        for (size_t m = 0; m < 2; ++m)
        {
            EXPECT_DOUBLE_EQ (view.microphones()[m].x, pair[m].micX);
            EXPECT_DOUBLE_EQ (view.microphones()[m].y, pair[m].micY);
            EXPECT_DOUBLE_EQ (view.microphones()[m].z, pair[m].micZ);
        }

        const auto plan = view.planArea();
        const auto elevation = view.elevationArea();
        // The scale here comes from the computed room's length instead of a literal.
        const auto scale = plan.getWidth() / static_cast<float> (room.length);
        const auto inPlan = [&] (double x, double y)
        { return plan.getTopLeft() + juce::Point<float> (static_cast<float> (x), static_cast<float> (y)) * scale; };
        const auto inElevation = [&] (double x, double z)
        {
            return juce::Point<float> (elevation.getX() + static_cast<float> (x) * scale,
                                       elevation.getBottom() - static_cast<float> (z) * scale);
        };
        auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        // Both microphones of the pair must show, in the plan and in the elevation.
        for (const auto& side : pair)
        {
            EXPECT_TRUE (colourNear (pixel (image, inPlan (side.micX, side.micY)), 0xffedeae2))
                << "a microphone in the plan";
            EXPECT_TRUE (colourNear (pixel (image, inElevation (side.micX, side.micZ)), 0xffedeae2))
                << "a microphone in the elevation";
        }
        // Between the two, where the single microphone stood, is no marker.
        EXPECT_FALSE (colourNear (pixel (image, inPlan (room.micX, room.micY)), 0xffedeae2));

        // The pair switched off from the host: one microphone again, at the centre.
        setParamPlain (processor.apvts, "micPair", 0.0f);
        // Switched off from the parameter side, the view drops to one microphone only at a later
        // refresh, so the test waits for it.
        ASSERT_TRUE (pumpUntil ([&] { return view.microphones().size() == 1; }, 2000));
        // A fresh snapshot is needed, because the earlier image still shows the pair.
        image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        EXPECT_TRUE (colourNear (pixel (image, inPlan (room.micX, room.micY)), 0xffedeae2));
        EXPECT_FALSE (colourNear (pixel (image, inPlan (pair[0].micX, pair[0].micY)), 0xffedeae2));
    }
}

TEST (RoomView, FollowsParametersFromAnySourceAtTheNextRefresh)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    // The plan's width over its height equals the room's length over its width: 8 / 6 for Studio
    // A.
    const auto aspect = [&] { return ui.roomView().planArea().getWidth() / ui.roomView().planArea().getHeight(); };
    EXPECT_NEAR (aspect(), 8.0f / 6.0f, 0.01f);

    // Host automation, from a thread of its own, picks the 60 x 15 m cathedral.
    std::thread host ([&] { setParamPlain (processor.apvts, "presetIndex", 3.0f); });
    // The parameter is set from another thread and joined; the view must still pick the change up
    // at its refresh on the message thread.
    host.join();
    // Preset index 3 is 60 by 15 m, so the aspect becomes 4.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (aspect() - 4.0f) < 0.01f; }, 2000));

    // OSC: an expert room 20 m long, 5 m wide and 4 m high.
    setParamPlain (processor.apvts, "expertMode", 1.0f);
    // Expert mode is set first; the OSC handler is then called directly, with no listening
    // involved.
    processor.handleOscMessage (juce::OSCMessage ("/brevalo/vemtar/room", 20.0f, 5.0f, 4.0f));
    const auto heightToWidth = [&]
    { return ui.roomView().elevationArea().getHeight() / ui.roomView().planArea().getHeight(); };
    // The elevation's height over the plan's height is the room's height over its width: 4 / 5 =
    // 0.8. The plan's aspect is 20 / 5 = 4.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (heightToWidth() - 0.8f) < 0.01f; }, 2000));
    EXPECT_NEAR (aspect(), 4.0f, 0.01f);
    // The expert panel shows once expert mode has been set from outside the window.
    EXPECT_TRUE (ui.panel().isVisible());
}

TEST (RoomView, DraggingInExpertGeometryMovesSourceWithOneGesturePerParameter)
{
    BrevaloRoomProcessor processor (kNoOsc);
    setParamPlain (processor.apvts, "expertMode", 1.0f); // 10 x 8 x 4 m, source at 3, 4, 1.5
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    // The window must be on screen, because the drag goes through the window system's peer.
    putOnScreen (*editor);
    auto& view = ui.roomView();
    // One log per parameter; micX's log shows that the drag reaches no other parameter.
    GestureLog x (processor, "sourceX"), y (processor, "sourceY"), micX (processor, "micX");

    // Offset by the view's position, because drag() sends editor coordinates.
    const auto plan = view.planArea() + view.getPosition().toFloat();
    const auto scale = plan.getWidth() / 10.0f;
    const auto source = plan.getTopLeft() + juce::Point<float> (3.0f, 4.0f) * scale;
    // 2 m down the room, 1.5 m towards the y = 0 wall.
    drag (*editor, source, source + juce::Point<float> (2.0f, -1.5f) * scale);

    // The tolerance is one pixel expressed in metres, since the new position is read from a pixel
    // position.
    const auto pixelInMetres = 1.0f / scale;
    // The source moves from 3 to 3 + 2 = 5 m in x, and from 4 to 4 − 1.5 = 2.5 m in y.
    EXPECT_NEAR (getParamPlain (processor.apvts, "sourceX"), 5.0f, pixelInMetres);
    EXPECT_NEAR (getParamPlain (processor.apvts, "sourceY"), 2.5f, pixelInMetres);
    // A drag in the plan leaves the height exactly as it was.
    EXPECT_EQ (getParamPlain (processor.apvts, "sourceZ"), 1.5f);
    // Each moved parameter gets a single gesture over the whole drag, not one per move: one begin
    // first, one end last, values in between.
    for (auto* log : { &x, &y })
    {
        const auto events = log->events();
        // At least a begin, one value and an end.
        ASSERT_GE (events.size(), 3u);
        EXPECT_EQ (events.front(), "begin");
        EXPECT_EQ (events.back(), "end");
        EXPECT_EQ (std::count (events.begin(), events.end(), "begin"), 1);
        EXPECT_EQ (std::count (events.begin(), events.end(), "end"), 1);
    }
    EXPECT_TRUE (micX.events().empty());

    // Dragged past the wall, the source stops 0.1 m inside it.
    const auto moved =
        plan.getTopLeft()
        + juce::Point<float> (getParamPlain (processor.apvts, "sourceX"), getParamPlain (processor.apvts, "sourceY"))
              * scale;
    // The second drag starts where the source now stands, read back from the parameters, and goes
    // 40 m to the right, far past the 10 m wall.
    drag (*editor, moved, moved + juce::Point<float> (40.0f, 0.0f) * scale);
    // The source is held at 10 − 0.1 = 9.9 m.
    EXPECT_NEAR (getParamPlain (processor.apvts, "sourceX"), 9.9f, 1e-4f);

    // Outside expert geometry the preset places the source: dragging it does nothing.
    setParamPlain (processor.apvts, "expertMode", 0.0f);
    // The panel hiding is the sign that the view has switched to the preset's room.
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.panel().isVisible(); }, 2000));
    // The preset room is 8 m long, with its source at x 2, y 3 m.
    const auto presetPlan = view.planArea() + view.getPosition().toFloat();
    const auto presetSource =
        presetPlan.getTopLeft() + juce::Point<float> (2.0f, 3.0f) * (presetPlan.getWidth() / 8.0f);
    const auto eventsBefore = x.events().size();
    // A drag of 30 by 10 pixels; the x log must gain nothing, not even a begin.
    drag (*editor, presetSource, presetSource + juce::Point<float> (30.0f, 10.0f));
    EXPECT_EQ (x.events().size(), eventsBefore);

    editor->removeFromDesktop();
}

TEST (DecayView, DrawsTheLatestResponsesCurveAndChangesWithTheRoom)
{
    BrevaloRoomProcessor processor (kNoOsc);
    // The first build needs prepareToPlay; waiting for it before the editor opens gives the view a
    // curve from the start.
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 1; }));
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    auto& view = ui.decayView();

    // The curve passes through its points: some pixel next to each has the curve's colour.
    const auto drawsCurveOf = [&] (const juce::Image& image,
                                   const ResponseFigures& figures) -> ::testing::AssertionResult
    {
        const auto plot = view.plotArea();
        // Samples every 16th point, starting at point 8, and stops at the first one within 2 dB of
        // the floor, where the line may run along the bottom edge.
        for (std::size_t k = 8; k < kDecayCurvePoints; k += 16)
        {
            const auto db = figures.decayDb[k];
            if (db < DecayView::kPlotFloorDb + 2.0f)
                break;
            // Point index maps across the full width, with point 0 at the left edge and the last
            // point at the right edge.
            const auto x = plot.getX() + plot.getWidth() * static_cast<float> (k) / (kDecayCurvePoints - 1);
            // 0 dB maps to the top and kPlotFloorDb to the bottom, so a level of half the floor
            // lands at mid-height.
            const auto y = plot.getY() + plot.getHeight() * db / DecayView::kPlotFloorDb;
            bool found = false;
            // A 3 by 5 pixel box and a colour tolerance of 40 allow for antialiasing and for steep
            // stretches of the line.
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -2; dy <= 2; ++dy)
                    found = found || colourNear (pixel (image, { x + dx, y + dy }), 0xff7fa3c0, 40);
            if (! found)
                return ::testing::AssertionFailure() << "no curve at point " << k << " (" << db << " dB)";
        }
        return ::testing::AssertionSuccess();
    };

    const auto studio = processor.latestFigures();
    const auto studioImage = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (drawsCurveOf (studioImage, studio));

    setParamPlain (processor.apvts, "presetIndex", 3.0f); // Cathedral
    // Allows up to 120 seconds, because the cathedral's longer response takes longer to build.
    ASSERT_TRUE (
        testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 2; }, std::chrono::seconds (120)));
    const auto cathedral = processor.latestFigures();
    // The status line showing the cathedral's figures marks that the editor has taken in the new
    // response.
    ASSERT_TRUE (pumpUntil (
        [&] { return ui.status().getText() == formatStatusLine (cathedral.lengthSeconds, cathedral.t60Seconds); },
        2000));
    const auto cathedralImage = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (drawsCurveOf (cathedralImage, cathedral));
    // None of the studio curve's points may still be found in the cathedral image.
    EXPECT_FALSE (drawsCurveOf (cathedralImage, studio)) << "the studio's curve is gone";
    processor.releaseResources();
}

TEST (Editor, AnExpertRoomSurvivesOpeningClosingSavingAndRestoring)
{
    BrevaloRoomProcessor processor (kNoOsc);
    // Expert mode, plus one extent, one source coordinate and one microphone coordinate.
    const std::pair<const char*, float> expertRoom[] = {
        { "expertMode", 1.0f }, { "length", 12.5f }, { "sourceX", 4.25f }, { "micZ", 2.2f }
    };
    for (const auto& [id, value] : expertRoom)
        setParamPlain (processor.apvts, id, value);

    // Opening and closing the editor twice must leave the parameters, and the expert panel's
    // visibility, as they were.
    for (int round = 0; round < 2; ++round)
    {
        auto editor = openEditor (processor);
        EditorInspector ui (*editor);
        EXPECT_TRUE (ui.panel().isVisible());
        pump (100);
    }
    juce::MemoryBlock saved;
    // The state is taken after both editors are gone, then loaded into a fresh processor.
    processor.getStateInformation (saved);

    BrevaloRoomProcessor restored (kNoOsc);
    restored.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    auto editor = openEditor (restored);
    EditorInspector ui (*editor);
    pump (100);
    EXPECT_TRUE (ui.panel().isVisible());
    for (const auto& [id, value] : expertRoom)
        EXPECT_NEAR (getParamPlain (restored.apvts, id), value, 1e-5f) << id;
    // The room built from the restored state holds the float 12.5 widened to double.
    EXPECT_DOUBLE_EQ (restored.currentRoom().length, static_cast<double> (12.5f));
}

/** One pixel in a corner of the window that no other component covers: only the window
    system's exposures of the whole window paint it, never a component's own repaint. */
class ExposureProbe : public juce::Component
{
public:
    // Picks the first corner not covered by any visible child, in the order top left, top right,
    // bottom left, bottom right; if none is free it stays at (0, 0).
    explicit ExposureProbe (juce::Component& window)
    {
        // The width and height less one, so each corner is the last pixel inside the window.
        const auto w = window.getWidth() - 1, h = window.getHeight() - 1;
        const auto uncovered = [&window] (juce::Point<int> p)
        {
            for (auto* child : window.getChildren())
                if (child->isVisible() && child->getBounds().contains (p))
                    return false;
            return true;
        };
        auto corner = juce::Point<int> {};
        for (const auto p : { juce::Point<int> { 0, 0 }, { w, 0 }, { 0, h }, { w, h } })
            if (uncovered (p))
            {
                corner = p;
                break;
            }
        // The probe takes no clicks, so it never takes the pointer from the editor beneath it.
        setInterceptsMouseClicks (false, false);
        window.addAndMakeVisible (this);
        setBounds (corner.x, corner.y, 1, 1);
    }
    // Counts every paint that reaches the probe.
    void paint (juce::Graphics&) override { ++paints; }
    int paints = 0;
};

TEST (EditorViews, RepaintOnlyWhenWhatTheyShowChanges)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    // The probe is added before the window is shown, so the window's first exposures reach it as
    // well.
    ExposureProbe exposures (*editor);
    putOnScreen (*editor);
    auto& room = ui.roomView();
    auto& decay = ui.decayView();
    // Waits until each view has painted at least once.
    ASSERT_TRUE (pumpUntil ([&] { return room.paintCount() > 0 && decay.paintCount() > 0; }, 5000));
    // The window system exposes a window it has just mapped once more, at a time of its own
    // (from milliseconds to seconds later on a loaded virtual display), and repaints it
    // whole. Such paints are not the views' doing: what a view paints beyond the window's
    // exposures is what it asked for.
    const auto exposed = exposures.paints;
    // A later exposure of the whole window also repaints the views, so the probe's paints since
    // the baseline are subtracted from each view's count.
    const auto ownRoomPaints = [&] { return room.paintCount() - (exposures.paints - exposed); };
    const auto ownDecayPaints = [&] { return decay.paintCount() - (exposures.paints - exposed); };
    // Lets the window settle before the idle baseline is taken.
    pump (300);

    // Idle: many refreshes, no paint.
    const auto roomPaints = ownRoomPaints();
    const auto decayPaints = ownDecayPaints();
    // A second of refreshes with nothing changed must add no paint of the views' own.
    pump (1000);
    EXPECT_EQ (ownRoomPaints(), roomPaints);
    EXPECT_EQ (ownDecayPaints(), decayPaints);

    // A value that does not place the room leaves the room view alone.
    const auto changes = room.changeCount();
    setParamPlain (processor.apvts, "dryWet", 0.8f);
    setParamPlain (processor.apvts, "outputGain", -6.0f);
    pump (300);
    EXPECT_EQ (ownRoomPaints(), roomPaints);
    EXPECT_EQ (room.changeCount(), changes);

    // One that does is drawn at the next refresh (its repaint may merge with a late exposure,
    // so it is told by what the paint drew, not by the count of paints).
    setParamPlain (processor.apvts, "distance", 2.0f);
    // distance moves the microphone, so the room view must register a change and paint it.
    EXPECT_TRUE (pumpUntil ([&] { return room.changeCount() > changes && room.paintedNewest(); }, 2000));

    editor->removeFromDesktop();
}
