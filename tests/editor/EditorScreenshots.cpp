// Renders the window closed and open to PNG files in the build tree (the README shows
// copies), and checks the painted ground and panel on the way.
#include "EditorTestSupport.h"
#include "ProcessorTestSupport.h"
#include "StatusLine.h"

#include <gtest/gtest.h>

namespace
{
juce::Image snapshot (BrevaloRoomEditor& editor, const char* fileName)
{
    const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    const juce::File file = juce::File (NUVAREL_SCREENSHOT_DIR).getChildFile (fileName);
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk()) << file.getFullPathName();
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    std::printf ("screenshot: %s\n", file.getFullPathName().toRawUTF8());
    return image;
}

::testing::AssertionResult near (juce::Colour actual, int r, int g, int b)
{
    if (std::abs (actual.getRed() - r) > 2 || std::abs (actual.getGreen() - g) > 2
        || std::abs (actual.getBlue() - b) > 2)
        return ::testing::AssertionFailure() << "0x" << actual.toString();
    return ::testing::AssertionSuccess();
}
} // namespace

TEST (EditorScreenshots, ClosedAndOpenWindowsRenderWithTheirGroundAndPanel)
{
    BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
    // Something other than the defaults on the knobs, and a built room in the status line.
    setParamPlain (processor.apvts, "presetIndex", 2.0f);
    setParamPlain (processor.apvts, "dryWet", 0.42f);
    setParamPlain (processor.apvts, "outputGain", -3.0f);
    // The sound row in use: the tail and a pair on, the wet path shaped.
    setParamPlain (processor.apvts, "lateTail", 1.0f);
    setParamPlain (processor.apvts, "micPair", 1.0f);
    setParamPlain (processor.apvts, "micSpacing", 1.2f);
    setParamPlain (processor.apvts, "preDelay", 20.0f);
    setParamPlain (processor.apvts, "lowCut", 120.0f);
    setParamPlain (processor.apvts, "highCut", 9000.0f);
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (
        testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 1; }, std::chrono::seconds (120)));

    auto editor = editortest::openEditor (processor);
    EditorInspector ui (*editor);
    const auto showsLatest = [&]
    {
        const auto figures = processor.latestFigures();
        return ui.status().getText() == formatStatusLine (figures.lengthSeconds, figures.t60Seconds);
    };
    ASSERT_TRUE (editortest::pumpUntil (showsLatest, 2000));

    const auto closed = snapshot (*editor, "editor-closed.png");
    EXPECT_EQ (closed.getBounds(), juce::Rectangle<int> (0, 0, 600, 604));
    EXPECT_TRUE (near (closed.getPixelAt (300, 252), 0x0a, 0x0a, 0x0a)); // above the views
    EXPECT_TRUE (near (closed.getPixelAt (300, 440), 0x0a, 0x0a, 0x0a)); // between the views and the sound row
    EXPECT_TRUE (near (closed.getPixelAt (288, 500), 38, 40, 42));       // the sound row's ground, between its halves
    EXPECT_TRUE (near (closed.getPixelAt (300, 548), 0x0a, 0x0a, 0x0a)); // between the sound and listener rows
    EXPECT_TRUE (near (closed.getPixelAt (300, 599), 0x0a, 0x0a, 0x0a)); // the bottom margin

    // The same window at the smallest and the largest scale of the size choice: the same
    // picture, every part in proportion.
    for (const auto& [percent, fileName] : { std::pair { 75, "editor-75.png" }, std::pair { 200, "editor-200.png" } })
    {
        ui.sizeBox().setText (juce::String (percent) + " %", juce::sendNotificationSync);
        editortest::pump (100);
        const auto scaled = snapshot (*editor, fileName);
        EXPECT_EQ (scaled.getBounds(), juce::Rectangle<int> (0, 0, 600 * percent / 100, 604 * percent / 100));
        // Between the views and the sound row, and the sound row's ground, where they are at 100 %.
        EXPECT_TRUE (near (scaled.getPixelAt (300 * percent / 100, 440 * percent / 100), 0x0a, 0x0a, 0x0a));
        EXPECT_TRUE (near (scaled.getPixelAt (288 * percent / 100, 500 * percent / 100), 38, 40, 42));
    }
    ui.sizeBox().setText ("100 %", juce::sendNotificationSync);
    editortest::pump (100);

    // The expert room, built and shown.
    ui.geometry().triggerClick();
    ASSERT_TRUE (editortest::pumpUntil ([&] { return ui.panel().isVisible(); }, 2000));
    ASSERT_TRUE (
        testsupport::waitFor ([&] { return processor.getCompletedBuildCount() >= 2; }, std::chrono::seconds (120)));
    ASSERT_TRUE (editortest::pumpUntil (showsLatest, 2000));
    // A clicked button shows itself pressed until it has painted once and its timer has run.
    editor->createComponentSnapshot (editor->getLocalBounds());
    editortest::pump (300);
    const auto open = snapshot (*editor, "editor-open.png");
    EXPECT_EQ (open.getBounds(), juce::Rectangle<int> (0, 0, 600, 912));
    // Below the last row: the grey at 35 % over the near-black ground.
    EXPECT_TRUE (near (open.getPixelAt (300, 553), 38, 40, 42));
    EXPECT_TRUE (near (open.getPixelAt (300, 560), 0x0a, 0x0a, 0x0a)); // between the panel and the views
    EXPECT_TRUE (near (open.getPixelAt (300, 748), 0x0a, 0x0a, 0x0a)); // between the views and the sound row
    EXPECT_TRUE (near (open.getPixelAt (300, 856), 0x0a, 0x0a, 0x0a)); // between the sound and listener rows
    EXPECT_TRUE (near (open.getPixelAt (300, 907), 0x0a, 0x0a, 0x0a)); // the bottom margin

    editor.reset();
    processor.releaseResources();
}
