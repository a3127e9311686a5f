// The window's look: palette, label font and the two slider drawings, checked on pixels.
#include "BrevaloLookAndFeel.h"

#include <gtest/gtest.h>
#include <cmath>

namespace
{
// The three opaque ARGB colours the pixel probes expect: the knob body, the unfilled arc or track,
// and the filled arc, track and thumb.
constexpr juce::uint32 kRaised = 0xff1a1d22, kGrey = 0xff5a5f66, kSlate = 0xff2c3e4e;
constexpr float kPi = juce::MathConstants<float>::pi;

::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expectedArgb, int tolerance = 3)
{
    const juce::Colour expected (expectedArgb);
    // Each of the four channels is compared on its own, and a difference of at most tolerance
    // passes. For example, a red of 0x2f against 0x2c passes with the default 3, but 0x30 fails.
    const auto off = [&] (juce::uint8 a, juce::uint8 b) { return std::abs (int (a) - int (b)) > tolerance; };
    // The failure message prints both colours in hex, so a mismatch shows what was actually drawn.
    if (off (actual.getAlpha(), expected.getAlpha()) || off (actual.getRed(), expected.getRed())
        || off (actual.getGreen(), expected.getGreen()) || off (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionFailure() << "0x" << actual.toString() << " instead of 0x" << expected.toString();
    return ::testing::AssertionSuccess();
}

// The image starts fully transparent, so a pixel with zero alpha was never painted.
juce::Image drawRotary (int width, int height, float position)
{
    // A fresh look-and-feel and slider are made on each call, so no drawing state carries from one
    // case to the next.
    nuvarel::BrevaloLookAndFeel laf;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // The angles 1.2π and 2.8π span 1.6π. At position 0.5 the value angle is 1.2π + 0.5 × 1.6π =
    // 2π, which points straight up, and the pointer test relies on this.
    laf.drawRotarySlider (g, 0, 0, width, height, position, 1.2f * kPi, 2.8f * kPi, slider);
    return image;
}

juce::Image drawLinear (int height, float sliderPos)
{
    nuvarel::BrevaloLookAndFeel laf;
    juce::Slider slider;
    juce::Image image (juce::Image::ARGB, 200, height, true);
    juce::Graphics g (image);
    // The range runs from x 0 to 200 across the 200-pixel image, so a sliderPos of 100 puts the
    // thumb at the horizontal middle.
    laf.drawLinearSlider (g, 0, 0, 200, height, sliderPos, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
    return image;
}
} // namespace

TEST (LookAndFeel, SetsTheTwentyFourPaletteEntriesAndLeavesTheRestAlone)
{
    // Numeric IDs, so that a wrong framework constant is caught too.
    const std::pair<int, juce::uint32> palette[] = {
        { 0x1005700, 0xff0a0a0a }, { 0x1000281, 0xffedeae2 }, { 0x1000280, 0x00000000 }, { 0x1001200, 0xff5a5f66 },
        { 0x1001310, 0xff2c3e4e }, { 0x1001300, 0xff2c3e4e }, { 0x1001400, 0xffedeae2 }, { 0x1001500, 0x00000000 },
        { 0x1001700, 0x665a5f66 }, { 0x1001311, 0xff2c3e4e }, { 0x1001312, 0xffedeae2 }, { 0x1000b00, 0xff1a1d22 },
        { 0x1000a00, 0xffedeae2 }, { 0x1000c00, 0xffedeae2 }, { 0x1000d00, 0xff2c3e4e }, { 0x1000e00, 0xffedeae2 },
        { 0x1000700, 0xff0a0a0a }, { 0x1000600, 0xffedeae2 }, { 0x1000900, 0xff2c3e4e }, { 0x1000800, 0xff0a0a0a },
        { 0x1000100, 0xff1a1d22 }, { 0x1000101, 0xff2c3e4e }, { 0x1000102, 0xffedeae2 }, { 0x1000103, 0xff0a0a0a },
    };
    // Every listed ID must match its ARGB value exactly, transparent entries included.
    nuvarel::BrevaloLookAndFeel laf;
    for (const auto& [id, argb] : palette)
        EXPECT_EQ (laf.findColour (id).getARGB(), argb) << std::hex << "colour ID 0x" << id;

    // A default LookAndFeel_V4 is the reference here, so equality shows that these four colours
    // were left at the framework's values.
    juce::LookAndFeel_V4 dark;
    for (int id : { (int)juce::TextEditor::backgroundColourId, (int)juce::ToggleButton::tickColourId,
                    (int)juce::TooltipWindow::backgroundColourId, (int)juce::ScrollBar::thumbColourId })
        EXPECT_EQ (laf.findColour (id), dark.findColour (id)) << std::hex << "colour ID 0x" << id;
}

TEST (LookAndFeel, LabelFontKeepsOnlyTheLabelsHeight)
{
    nuvarel::BrevaloLookAndFeel laf;

    juce::Label titled;
    titled.setFont (juce::Font (juce::FontOptions ("DejaVu Serif", 22.0f, juce::Font::bold | juce::Font::italic)));
    juce::Label plain;

    // Whatever the label's own font is, bold italic at 22 pixels or the default, the result is the
    // regular default sans serif with only the label's height carried over.
    for (auto* label : { &titled, &plain })
    {
        const auto font = laf.getLabelFont (*label);
        EXPECT_FLOAT_EQ (font.getHeight(), label->getFont().getHeight());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        EXPECT_FALSE (font.isBold());
        EXPECT_FALSE (font.isItalic());
    }
    // This pins the height to the one that was set, so the loop cannot pass with both fonts
    // falling back to the same default height.
    EXPECT_FLOAT_EQ (laf.getLabelFont (titled).getHeight(), 22.0f);
}

TEST (LookAndFeel, RotaryValueArcRunsFromTheStartAngleToThePosition)
{
    // Probes on the arc (radius 38.25 of a 100-pixel knob) at 9 and 3 o'clock; the arc
    // starts at about 7 o'clock and runs clockwise over 12 to about 5 o'clock.
    struct Case
    {
        float position;
        juce::uint32 nineOClock, threeOClock;
    };
    // Position 0 leaves both probes grey. At 0.5 the arc reaches 12 o'clock, so only the 9 o'clock
    // probe is filled. At 1.0 the arc runs past 3 o'clock and fills both.
    const Case cases[] = { { 0.0f, kGrey, kGrey }, { 0.5f, kSlate, kGrey }, { 1.0f, kSlate, kSlate } };

    for (const auto& c : cases)
    {
        const auto image = drawRotary (100, 100, c.position);
        SCOPED_TRACE (testing::Message() << "position " << c.position);
        // x 11 lies 39 pixels left of the centre at 50 and x 88 lies 38 pixels right, both within
        // the stroke around radius 38.25.
        EXPECT_TRUE (colourNear (image.getPixelAt (11, 50), c.nineOClock));
        EXPECT_TRUE (colourNear (image.getPixelAt (88, 50), c.threeOClock));
        // The body between pointer and arc, below the centre where neither reaches.
        EXPECT_TRUE (colourNear (image.getPixelAt (50, 80), kRaised));
    }
}

TEST (LookAndFeel, RotaryPointerFollowsTheValueAngle)
{
    // At 0.5 the pointer stands at 12 o'clock, from 11.25 to 38.25 pixels above the centre.
    const auto image = drawRotary (100, 100, 0.5f);
    // (50, 25) is 25 pixels above the centre, inside the 11.25 to 38.25 pointer span. (50, 75) is
    // the mirror point below the centre, where only the body shows.
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 25), 0xffedeae2));
    EXPECT_TRUE (colourNear (image.getPixelAt (50, 75), kRaised));
}

TEST (LookAndFeel, WideRotaryIsSizedByItsHeightAndCentred)
{
    // In a 200 by 100 image the knob's size follows the height, and its centre moves to x 100.
    const auto image = drawRotary (200, 100, 1.0f);
    EXPECT_TRUE (colourNear (image.getPixelAt (100, 80), kRaised));
    // x 61 is 39 pixels left of the centre at 100, the same offset as x 11 in the square case.
    EXPECT_TRUE (colourNear (image.getPixelAt (61, 50), kSlate)); // arc at 9 o'clock
    // x 10 and x 190 are 90 pixels from the centre, further than half the height, so they must
    // stay untouched.
    EXPECT_EQ (image.getPixelAt (10, 50).getAlpha(), 0);          // outside the body
    EXPECT_EQ (image.getPixelAt (190, 50).getAlpha(), 0);
}

TEST (LookAndFeel, LinearSliderThumbRadiusIsCappedAtNine)
{
    // Thumb radius 0.4 × height, at most 9; its 1.2-pixel outline adds 0.6 either side.
    struct Case
    {
        int height;
        int rowsCovered;
    };
    // At height 20 the radius is 8, so the diameter is 16, plus 1.2 of outline, giving the 18 rows
    // expected. At heights 40 and 60 the cap of 9 applies: 18 plus 1.2, giving 20 rows at both
    // heights.
    const Case cases[] = { { 20, 18 }, { 40, 20 }, { 60, 20 } };

    for (const auto& c : cases)
    {
        const auto image = drawLinear (c.height, 100.0f);
        int rows = 0;
        // This counts rows in the thumb's column whose alpha exceeds 0.25, so faint anti-aliased
        // edge rows fall out of the count.
        for (int y = 0; y < c.height; ++y)
            rows += image.getPixelAt (100, y).getFloatAlpha() > 0.25f ? 1 : 0;
        EXPECT_EQ (rows, c.rowsCovered) << "height " << c.height;
        EXPECT_TRUE (colourNear (image.getPixelAt (100, c.height / 2), kSlate)) << "thumb, height " << c.height;
    }
}

TEST (LookAndFeel, LinearTrackIsSlateUpToTheThumbAndGreyBeyond)
{
    const auto image = drawLinear (20, 100.0f);
    // x 40 lies left of the thumb at 100 and x 160 lies right of it, both on the centre row of the
    // 20-pixel image.
    EXPECT_TRUE (colourNear (image.getPixelAt (40, 10), kSlate));
    EXPECT_TRUE (colourNear (image.getPixelAt (160, 10), kGrey));
    // Row 5 is 5 pixels off the centre row, outside a track 3 pixels high, so it stays
    // transparent.
    EXPECT_EQ (image.getPixelAt (160, 5).getAlpha(), 0); // a hairline: 3 pixels high
}
