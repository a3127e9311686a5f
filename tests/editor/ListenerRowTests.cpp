// The listener in the window: the listener row's controls and the HRTF file, the status line
// when a chosen file cannot be used, and the head in the room view.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"
#include "StatusLine.h"

#include <gtest/gtest.h>

#include <cmath>

using editortest::openEditor;
using editortest::pumpUntil;
using editortest::utf8;

namespace
{
constexpr auto kNoOsc = BrevaloRoomProcessor::OscListening::off;
constexpr juce::uint32 kOffWhite = 0xffedeae2;

bool nearColour (juce::Colour actual, juce::uint32 expected, int tolerance = 24)
{
    const juce::Colour e (expected);
    return std::abs (actual.getRed() - e.getRed()) <= tolerance
           && std::abs (actual.getGreen() - e.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - e.getBlue()) <= tolerance;
}

/** Whether any pixel within one of `at` is near `expected`: a thin line drawn at an angle
    lights its pixels partly. */
bool anyNear (const juce::Image& image, juce::Point<float> at, juce::uint32 expected)
{
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            if (nearColour (image.getPixelAt (juce::roundToInt (at.x) + dx, juce::roundToInt (at.y) + dy), expected))
                return true;
    return false;
}

/** A file named .sofa that holds no SOFA set: what the worker must refuse. */
juce::File notASofaFile (const juce::TemporaryFile& temporary)
{
    const auto file = temporary.getFile();
    file.replaceWithText ("not an HDF5 file, only its name says SOFA\n");
    return file;
}
} // namespace

// The row's choice box and slider are the parameters' own, from either side; the head's
// controls take part only with the Binaural listener, the way back only from a chosen file.
TEST (ListenerRow, ControlsFollowTheParametersAndTheHeadOnlyWithBinaural)
{
    BrevaloRoomProcessor processor (kNoOsc);
    auto editor = openEditor (processor);
    auto& row = EditorInspector (*editor).listenerRow();

    ASSERT_EQ (row.listenerBox().getNumItems(), 2);
    EXPECT_EQ (row.listenerBox().getItemText (0), "Microphone");
    EXPECT_EQ (row.listenerBox().getItemText (1), "Binaural");
    EXPECT_EQ (row.listenerBox().getText(), "Microphone");
    EXPECT_EQ (row.yawCaption().getText(), "Head Yaw");
    for (auto* control : std::initializer_list<juce::SettableTooltipClient*> {
             &row.listenerBox(), &row.yawSlider(), &row.hrtfButton(), &row.packagedButton() })
        EXPECT_TRUE (control->getTooltip().isNotEmpty());
    EXPECT_FALSE (row.yawSlider().isEnabled());
    EXPECT_FALSE (row.hrtfButton().isEnabled());

    // The window sets the parameters.
    row.listenerBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (testsupport::plain (processor, "listener"), 1.0f);
    row.yawSlider().setValue (30.0, juce::sendNotificationSync);
    EXPECT_NEAR (testsupport::plain (processor, "headYaw"), 30.0f, 1e-4f);
    EXPECT_EQ (row.yawSlider().getTextFromValue (row.yawSlider().getValue()), utf8 (u8"30 °"));
    ASSERT_TRUE (pumpUntil ([&] { return row.yawSlider().isEnabled(); }, 2000));
    EXPECT_TRUE (row.hrtfButton().isEnabled());
    EXPECT_FALSE (row.packagedButton().isEnabled()) << "the packaged set is already the one";

    // The head hears at the microphone's place alone: a pair's spacing takes no part.
    testsupport::set (processor, "micPair", 1.0f);
    auto& spacing = EditorInspector (*editor).soundRows()[0].slider;
    EXPECT_FALSE (pumpUntil ([&] { return spacing.isEnabled(); }, 300));

    // The host sets them, the window follows.
    testsupport::set (processor, "headYaw", -135.0f);
    testsupport::set (processor, "listener", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! row.yawSlider().isEnabled(); }, 2000));
    EXPECT_EQ (row.listenerBox().getText(), "Microphone");
    EXPECT_NEAR (row.yawSlider().getValue(), -135.0, 1e-3);
    EXPECT_LT (row.yawSlider().getAlpha(), 1.0f);
    EXPECT_TRUE (pumpUntil ([&] { return spacing.isEnabled(); }, 2000)) << "the pair's spacing is back";
}

// The chooser's answer goes to the processor (and so into the project); the button names the
// file, and the way back restores the packaged set.
TEST (ListenerRow, AChosenHrtfFileIsNamedAndCanBeUndone)
{
    BrevaloRoomProcessor processor (kNoOsc);
    testsupport::set (processor, "listener", 1.0f);
    auto editor = openEditor (processor);
    auto& row = EditorInspector (*editor).listenerRow();
    const auto packagedText = row.hrtfButton().getButtonText();

    const juce::File file ("/home/someone/sets/personal head.sofa");
    row.useHrtfFile (file);
    EXPECT_EQ (processor.getHrtfFile(), file.getFullPathName());
    EXPECT_EQ (row.hrtfButton().getButtonText(), "personal head.sofa");
    EXPECT_TRUE (row.hrtfButton().getTooltip().contains (file.getFullPathName()));
    EXPECT_TRUE (row.packagedButton().isEnabled());

    row.packagedButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return processor.getHrtfFile().isEmpty(); }, 2000));
    EXPECT_EQ (row.hrtfButton().getButtonText(), packagedText);
    EXPECT_FALSE (row.packagedButton().isEnabled());
}

// A chosen file the worker cannot use is said on the status line, with the reason in its
// tooltip, while the head is the listener; a file chosen since is not blamed before it is tried.
TEST (ListenerRow, TheStatusLineSaysWhenAChosenHrtfFileIsNotUsed)
{
    juce::TemporaryFile temporary (".sofa");
    const auto bad = notASofaFile (temporary);
    BrevaloRoomProcessor processor (kNoOsc);
    testsupport::set (processor, "listener", 1.0f);
    processor.setHrtfFile (bad.getFullPathName());
    auto editor = openEditor (processor);
    EditorInspector ui (*editor);
    processor.prepareToPlay (48000.0, 512);

    const auto note = utf8 (u8"  ·  HRTF ") + bad.getFileName() + " onbruikbaar, standaardset speelt";
    ASSERT_TRUE (pumpUntil ([&] { return ui.status().getText().endsWith (note); }, 30000)) << ui.status().getText();
    EXPECT_TRUE (ui.status().getText().startsWith ("IR "));
    EXPECT_EQ (ui.status().getTooltip(), processor.hrtfStatus());
    EXPECT_TRUE (processor.hrtfStatus().contains (bad.getFileName()));

    // The microphone hears no HRTF: nothing to say.
    testsupport::set (processor, "listener", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! ui.status().getText().contains ("HRTF"); }, 2000));
    EXPECT_EQ (ui.status().getTooltip(), "");

    // The head again, now with the packaged set chosen: the line clears with the choice, before
    // the new room is even built.
    testsupport::set (processor, "listener", 1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ui.status().getText().endsWith (note); }, 2000));
    ui.listenerRow().usePackagedHrtf();
    editortest::pump (100);
    EXPECT_FALSE (ui.status().getText().contains ("HRTF")) << ui.status().getText();
    processor.releaseResources();
}

TEST (StatusLine, HrtfNoteNamesTheFileAndStaysQuietWhenTheChosenSetPlays)
{
    using Use = SpatialRoomBuilder::HrtfUse;
    const auto figures = utf8 (u8"IR 1.00 s  ·  T60 0.30 s");
    const struct
    {
        Use use;
        const char* chosen;
        const char* added;
    } cases[] = {
        { Use::asChosen, "/sets/mine.sofa", "" },
        { Use::asChosen, "", "" },
        { Use::packagedInstead, "/sets/mine.sofa", u8"  ·  HRTF mine.sofa onbruikbaar, standaardset speelt" },
        { Use::packagedInstead, "mine.sofa", u8"  ·  HRTF mine.sofa onbruikbaar, standaardset speelt" },
        { Use::none, "", u8"  ·  Geen bruikbare HRTF-set" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (withHrtfNote (figures, c.use, c.chosen), figures + utf8 (c.added)) << c.chosen;
}

// With the head the room view draws it where the microphone stands, its nose turned by the
// yaw in the floor plan (y runs down the plan: at 0 the nose points to x = 0, at +90 to y = 0).
TEST (RoomView, TheHeadFacesAsItsYawTurnsIt)
{
    BrevaloRoomProcessor processor (kNoOsc);
    // A pair takes no part with the head: one head, not two microphones.
    testsupport::set (processor, "micPair", 1.0f);
    auto editor = openEditor (processor);
    auto& view = EditorInspector (*editor).roomView();
    EXPECT_FALSE (view.headInPlan().has_value());

    testsupport::set (processor, "listener", 1.0f);
    const struct
    {
        float yaw;
        float dx, dy; // the nose's direction in the view
    } cases[] = {
        { 0.0f, -1.0f, 0.0f },   { 90.0f, 0.0f, -1.0f },        { -90.0f, 0.0f, 1.0f },    { 180.0f, 1.0f, 0.0f },
        { -180.0f, 1.0f, 0.0f }, { 45.0f, -0.7071f, -0.7071f }, { -30.0f, -0.866f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.yaw);
        testsupport::set (processor, "headYaw", c.yaw);
        ASSERT_TRUE (pumpUntil (
            [&]
            {
                const auto head = view.headInPlan();
                if (! head)
                    return false;
                const auto nose = (head->nose - head->centre) / head->centre.getDistanceFrom (head->nose);
                return std::abs (nose.x - c.dx) < 1e-3f && std::abs (nose.y - c.dy) < 1e-3f;
            },
            2000));
        const auto head = *view.headInPlan();
        EXPECT_EQ (view.microphones().size(), 1u);
        const auto mic = view.planArea().getTopLeft()
                         + juce::Point<float> (static_cast<float> (view.microphones()[0].x),
                                               static_cast<float> (view.microphones()[0].y))
                               * (view.planArea().getWidth() / 8.0f); // Studio A is 8 m long
        EXPECT_LT (head.centre.getDistanceFrom (mic), 0.01f);

        // Drawn so: the nose is there, and nothing on the back of the head.
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        const auto outward = head.nose - head.centre;
        EXPECT_TRUE (anyNear (image, head.centre + outward * 0.8f, kOffWhite)) << "nose";
        EXPECT_FALSE (anyNear (image, head.centre - outward * 0.8f, kOffWhite)) << "behind the head";
    }

    testsupport::set (processor, "listener", 0.0f);
    ASSERT_TRUE (pumpUntil ([&] { return ! view.headInPlan().has_value(); }, 2000));
    EXPECT_EQ (view.microphones().size(), 2u);
}
