// Where every control sits, with the expert panel closed and open.
#include "EditorTestSupport.h"
#include "WindowScaleSetting.h"

#include <gtest/gtest.h>

using editortest::openEditor;

namespace
{
using Bounds = juce::Rectangle<int>;

struct Placed
{
    juce::String name;
    juce::Component* component;
    Bounds bounds; // in the parent's coordinates
};

/** The controls outside the expert panel; the same in both window sizes. */
std::vector<Placed> mainControls (EditorInspector& ui)
{
    std::vector<Placed> placed {
        { "titleLabel", &ui.title(), { 12, 12, 352, 28 } },
        { "levelBox", &ui.level(), { 372, 14, 124, 24 } },
        { "sizeBox", &ui.sizeBox(), { 504, 14, 84, 24 } },
        { "presetBox", &ui.preset(), { 12, 40, 576, 30 } },
        { "perspectiveBox", &ui.perspective(), { 12, 198, 130, 28 } },
        { "geometryButton", &ui.geometry(), { 150, 198, 150, 28 } },
        { "rebuildButton", &ui.rebuild(), { 308, 198, 120, 28 } },
        { "statusLabel", &ui.status(), { 12, 226, 576, 22 } },
    };
    const int knobX[] = { 16, 131, 246, 361, 476 };
    auto knobs = ui.knobs();
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        placed.push_back (
            { juce::String (knobs[i].parameterId) + " label", &knobs[i].label, { knobX[i], 80, 107, 18 } });
        placed.push_back (
            { juce::String (knobs[i].parameterId) + " knob", &knobs[i].slider, { knobX[i], 98, 107, 92 } });
    }
    return placed;
}

/** The room and the decay views, 8 pixels below the status line or the open panel. */
std::vector<Placed> views (EditorInspector& ui, int top)
{
    return { { "roomView", &ui.roomView(), { 12, top, 236, 180 } },
             { "decayView", &ui.decayView(), { 256, top, 332, 180 } } };
}

/** The sound row 8 pixels below the views, and inside it the two switches and the pair's
    spacing on the left and three small knobs on the right. */
std::vector<Placed> soundControls (EditorInspector& ui, int top)
{
    std::vector<Placed> placed { { "soundPanel", &ui.soundPanel(), { 12, top, 576, 100 } } };
    auto toggles = ui.toggles();
    placed.push_back ({ "lateTail toggle", &toggles[0].button, { 8, 6, 264, 28 } });
    placed.push_back ({ "micPair toggle", &toggles[1].button, { 8, 34, 264, 28 } });
    auto rows = ui.soundRows();
    placed.push_back ({ "micSpacing label", &rows[0].label, { 8, 62, 88, 28 } });
    placed.push_back ({ "micSpacing slider", &rows[0].slider, { 96, 62, 176, 28 } });
    const int knobX[] = { 280, 376, 472 };
    for (size_t i = 1; i < rows.size(); ++i)
    {
        placed.push_back (
            { juce::String (rows[i].parameterId) + " label", &rows[i].label, { knobX[i - 1], 6, 96, 16 } });
        placed.push_back (
            { juce::String (rows[i].parameterId) + " knob", &rows[i].slider, { knobX[i - 1], 22, 96, 72 } });
    }
    return placed;
}

/** The listener row 8 pixels below the sound row: the listener's choice and the head's yaw
    with their captions, then the HRTF file and the way back to the packaged set. */
std::vector<Placed> listenerControls (EditorInspector& ui, int top)
{
    auto& row = ui.listenerRow();
    return { { "listenerRow", &row, { 12, top, 576, 40 } },
             { "listener caption", &row.listenerCaption(), { 8, 6, 64, 28 } },
             { "listener box", &row.listenerBox(), { 72, 6, 108, 28 } },
             { "headYaw caption", &row.yawCaption(), { 192, 6, 64, 28 } },
             { "headYaw slider", &row.yawSlider(), { 256, 6, 140, 28 } },
             { "hrtf button", &row.hrtfButton(), { 404, 6, 88, 28 } },
             { "packaged hrtf button", &row.packagedButton(), { 496, 6, 72, 28 } } };
}

/** The expert rows inside the panel: 28 pixels each, a 4-pixel gap before rows 4, 7 and 10. */
std::vector<Placed> expertControls (EditorInspector& ui)
{
    const int rowY[] = { 6, 34, 62, 94, 122, 150, 182, 210, 238, 270 };
    std::vector<Placed> placed;
    auto rows = ui.expertRows();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        placed.push_back ({ juce::String (rows[i].parameterId) + " label", &rows[i].label, { 8, rowY[i], 88, 28 } });
        placed.push_back (
            { juce::String (rows[i].parameterId) + " slider", &rows[i].slider, { 96, rowY[i], 472, 28 } });
    }
    return placed;
}

void expectPlaced (const std::vector<Placed>& placed, const char* state)
{
    for (const auto& p : placed)
    {
        EXPECT_EQ (p.component->getBounds(), p.bounds) << p.name << " (" << state << ")";
        EXPECT_TRUE (p.component->isVisible()) << p.name << " (" << state << ")";
    }
}
} // namespace

TEST (EditorLayout, EveryControlSitsWhereTheTableSaysClosedOpenAndClosedAgain)
{
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EditorInspector ui (*editor);

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), Bounds (0, 0, 600, 604));
    EXPECT_TRUE (editor->isResizable());
    expectPlaced (mainControls (ui), "closed");
    expectPlaced (views (ui, 256), "closed");
    expectPlaced (soundControls (ui, 444), "closed");
    expectPlaced (listenerControls (ui, 552), "closed");
    // The listener row ends at the 12-pixel bottom margin.
    EXPECT_EQ (ui.listenerRow().getBottom(), editor->getHeight() - 12);
    EXPECT_FALSE (ui.panel().isVisible());

    ui.geometry().triggerClick();
    editortest::pumpUntil ([&] { return ui.panel().isVisible(); }, 2000);

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), Bounds (0, 0, 600, 912));
    expectPlaced (mainControls (ui), "open");
    EXPECT_EQ (ui.panel().getBounds(), Bounds (12, 252, 576, 304));
    expectPlaced (views (ui, 564), "open");
    expectPlaced (soundControls (ui, 752), "open");
    expectPlaced (listenerControls (ui, 860), "open");
    EXPECT_EQ (ui.listenerRow().getBottom(), editor->getHeight() - 12);
    expectPlaced (expertControls (ui), "open");
    // All ten rows fit: the last ends 6 pixels above the panel's bottom edge.
    EXPECT_EQ (ui.expertRows().back().slider.getBottom(), ui.panel().getHeight() - 6);

    ui.geometry().triggerClick();
    editortest::pumpUntil ([&] { return ! ui.panel().isVisible(); }, 2000);

    EXPECT_EQ (editor->getBounds().withZeroOrigin(), Bounds (0, 0, 600, 604));
    expectPlaced (mainControls (ui), "closed again");
    expectPlaced (views (ui, 256), "closed again");
    expectPlaced (soundControls (ui, 444), "closed again");
    expectPlaced (listenerControls (ui, 552), "closed again");
}

TEST (EditorLayout, KeepsItsPositionWhenThePanelOpens)
{
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    editor->setTopLeftPosition (30, 40);

    ui.geometry().triggerClick();
    editortest::pumpUntil ([&] { return ui.panel().isVisible(); }, 2000);

    EXPECT_EQ (editor->getBounds(), Bounds (30, 40, 600, 912));
}

// Dragged by its corner the window scales as a whole and keeps its shape within 75 % to 200 %;
// the size choice gives the same scales from inside the window. Either lays the controls out as
// at 100 %, and a new window opens at the scale the user left.
TEST (EditorLayout, TheWindowScalesAsAWholeAndRemembersItsSize)
{
    WindowScaleSetting::file().deleteFile();
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    {
        auto editor = openEditor (processor);
        EditorInspector ui (*editor);
        const struct
        {
            Bounds asked, given;
        } drags[] = { { { 0, 0, 900, 700 }, { 0, 0, 900, 906 } },       // 150 %: the height follows the width
                      { { 0, 0, 200, 200 }, { 0, 0, 450, 453 } },       // at most down to 75 %
                      { { 0, 0, 3000, 3000 }, { 0, 0, 1200, 1208 } } }; // at most up to 200 %
        for (const auto& drag : drags)
        {
            auto bounds = drag.asked;
            ui.cornerLimits().checkBounds (bounds, editor->getBounds(),
                                           juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false,
                                           false, true, true);
            EXPECT_EQ (bounds, drag.given) << drag.asked.toString();
        }

        ui.sizeBox().setText ("150 %", juce::sendNotificationSync);
        EXPECT_EQ (editor->getBounds().withZeroOrigin(), Bounds (0, 0, 900, 906));
        EXPECT_EQ (ui.decayView().getBounds(), Bounds (256, 256, 332, 180)); // laid out at the design size
        EXPECT_FLOAT_EQ (ui.content().getTransform().mat00, 1.5f);
        // The panel opens at the same scale.
        ui.geometry().triggerClick();
        ASSERT_TRUE (editortest::pumpUntil ([&] { return ui.panel().isVisible(); }, 2000));
        EXPECT_EQ (editor->getBounds().withZeroOrigin(), Bounds (0, 0, 900, 1368));
        ui.geometry().triggerClick();
        ASSERT_TRUE (editortest::pumpUntil ([&] { return ! ui.panel().isVisible(); }, 2000));
        // Saved once the choice has rested.
        ASSERT_TRUE (editortest::pumpUntil ([] { return WindowScaleSetting::load() == 1.5f; }, 3000));
    }
    auto again = openEditor (processor);
    EXPECT_EQ (again->getBounds().withZeroOrigin(), Bounds (0, 0, 900, 906));
    EXPECT_EQ (EditorInspector (*again).sizeBox().getText(), "150 %");
    again.reset();
    WindowScaleSetting::file().deleteFile();
}

// Some hosts keep a plug-in window at least as large as it opened, or size it as they like:
// the content fills whatever the window is, at the user's scale or smaller, never larger.
TEST (EditorLayout, FillsTheWindowTheHostGives)
{
    WindowScaleSetting::file().deleteFile();
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    const struct
    {
        const char* what;
        int chosenPercent;
        Bounds window;
        float drawnAt;
    } cases[] = {
        { "panel closed in a window opened with it (Ardour keeps the height)", 100, { 0, 0, 600, 912 }, 1.0f },
        { "75 % chosen, the host keeps 100 %", 75, { 0, 0, 600, 604 }, 0.75f },
        { "100 % in a smaller window", 100, { 0, 0, 450, 453 }, 0.75f },
        { "100 % in a wider window", 100, { 0, 0, 800, 604 }, 1.0f },
    };
    for (const auto& c : cases)
    {
        ui.sizeBox().setText (juce::String (c.chosenPercent) + " %", juce::sendNotificationSync);
        editor->setSize (c.window.getWidth(), c.window.getHeight()); // as the host sizes it
        EXPECT_FLOAT_EQ (ui.content().getTransform().mat00, c.drawnAt) << c.what;
        // The listener row ends a 12-pixel margin above the window's bottom, and the views span
        // the width less the margins: nothing is left over.
        const auto bottomRow = ui.content().getLocalArea (&ui.listenerRow(), ui.listenerRow().getLocalBounds());
        EXPECT_NEAR (bottomRow.getBottom() * c.drawnAt, c.window.getHeight() - 12 * c.drawnAt, 1.5) << c.what;
        EXPECT_NEAR (ui.decayView().getRight() * c.drawnAt, c.window.getWidth() - 12 * c.drawnAt, 1.5) << c.what;
        // The choice stays what the user chose.
        EXPECT_EQ (ui.sizeBox().getText(), juce::String (c.chosenPercent) + " %") << c.what;
    }
    editor.reset();
    WindowScaleSetting::file().deleteFile();
}

// The window asks for no more than the display it opens on can show, keeping its shape.
TEST (EditorLayout, AsksForAWindowThatFitsTheDisplay)
{
    const struct
    {
        float scale;
        bool open;
        Bounds userArea;
        Bounds asked;
    } cases[] = {
        { 1.0f, false, {}, { 0, 0, 600, 604 } },                      // no display known: as designed
        { 0.75f, false, { 0, 0, 1920, 1040 }, { 0, 0, 450, 453 } },   // fits
        { 2.0f, false, { 0, 0, 1920, 1040 }, { 0, 0, 938, 944 } },    // 1208 high would not
        { 1.25f, true, { 0, 0, 1920, 1040 }, { 0, 0, 621, 944 } },    // the panel at 125 % on 1080 lines
        { 2.0f, true, { 0, 0, 1920, 1040 }, { 0, 0, 621, 944 } },     // and at 200 %: 1824 before
        { 1.0f, false, { 0, 0, 400, 300 }, { 0, 0, 300, 302 } },      // a tiny display: half size at least
        { 1.5f, false, { 100, 50, 2560, 1400 }, { 0, 0, 900, 906 } }, // only the area's size counts
    };
    for (const auto& c : cases)
        EXPECT_EQ (BrevaloRoomEditor::windowSizeFor (c.scale, c.open, c.userArea), c.asked)
            << c.scale << (c.open ? " open " : " closed ") << c.userArea.toString();
}
