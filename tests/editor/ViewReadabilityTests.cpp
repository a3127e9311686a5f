// What a user reads in the views at any room size: the table's figures, a pair's microphones.
#include "DecayView.h"
#include "RoomPlanView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace nuvarel
{
// figureText rounds to the given number of decimals rather than truncating, and a NaN or infinite
// value shows as the dash string instead of a number.
TEST (DecayView, TableFiguresHaveTheirPlacesAndWholeNumbersNone)
{
    const auto dash = juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"));
    const struct
    {
        double value;
        int decimals;
        const char* shown;
    } cases[] = {
        { 67.3456, 0, "67" },  // D50 in percent
        { 99.5, 0, "100" },    // rounded, not cut
        { 183.27, 0, "183" },  // Ts in milliseconds
        { 1.2345, 2, "1.23" }, // T30 in seconds
        { -2.06, 1, "-2.1" },  // C80 in dB
        { std::numeric_limits<double>::quiet_NaN(), 0, nullptr },
        { std::numeric_limits<double>::infinity(), 2, nullptr },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DecayView::figureText (c.value, c.decimals), c.shown != nullptr ? juce::String (c.shown) : dash)
            << c.value << " at " << c.decimals;
}

// Points already far enough apart are drawn where they stand. Closer points are pushed apart
// symmetrically about their midpoint, along the line joining them, until they are exactly gap
// apart; points on one pixel split vertically.
TEST (RoomView, APairIsDrawnApartHoweverLargeTheRoom)
{
    using P = juce::Point<float>;
    const auto gap = RoomPlanView::kPairMarkerGap;
    const struct
    {
        const char* what;
        P first, second, drawnFirst, drawnSecond;
    } cases[] = {
        { "far enough apart: where they stand", { 10, 10 }, { 10, 40 }, { 10, 10 }, { 10, 40 } },
        { "2 px apart across the plan (a 60 m room)",
          { 50, 49 },
          { 50, 51 },
          { 50, 50 - gap / 2 },
          { 50, 50 + gap / 2 } },
        { "close along a diagonal: same centre and line",
          { 0, 0 },
          { 3, 4 },
          { 1.5f - 0.3f * gap, 2 - 0.4f * gap },
          { 1.5f + 0.3f * gap, 2 + 0.4f * gap } },
        { "on one pixel: across the plan", { 20, 20 }, { 20, 20 }, { 20, 20 - gap / 2 }, { 20, 20 + gap / 2 } },
    };
    for (const auto& c : cases)
    {
        const auto [first, second] = RoomPlanView::pairMarkers (c.first, c.second, gap);
        EXPECT_NEAR (first.x, c.drawnFirst.x, 1e-4) << c.what;
        EXPECT_NEAR (first.y, c.drawnFirst.y, 1e-4) << c.what;
        EXPECT_NEAR (second.x, c.drawnSecond.x, 1e-4) << c.what;
        EXPECT_NEAR (second.y, c.drawnSecond.y, 1e-4) << c.what;
        // The drawn markers are never closer than gap, with 1e-3 allowed for float rounding.
        EXPECT_GE (first.getDistanceFrom (second), gap - 1e-3f) << c.what;
    }
}
} // namespace nuvarel
