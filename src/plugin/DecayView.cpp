/*
 * Draws the current response either as an energy-decay curve with per-band bars or as a per-band
 * table of room figures, and the caption button switches between them. show() stores new figures
 * and, like resized(), calls layOut(). layOut() fixes the plot and bar rectangles and builds the
 * curve path, so paint() only strokes what is ready. paint() counts each call and hands off to
 * paintDecay() or paintTable() depending on tableShown. Both views read the same stored figures
 * and hasFigures flag, and both show a hint text when there is nothing to draw yet.
 */
#include "DecayView.h"
#include "Palette.h"
#include "ViewFrame.h"

#include <algorithm>
#include <cmath>
#include <vector>
#include <cstring>

namespace nuvarel
{
namespace
{
const char* const kBandNames[] = { "63", "125", "250", "500", "1k", "2k", "4k", "8k" };
// Ties the table's column count and the bar count to the number of octave bands, so indexing band
// arrays through these names never runs past them.
static_assert (std::size (kBandNames) == brevalo::kOctaveBands.size());

// Uses two decimals below ten seconds and one above: 1.234 gives "1.23 s", 12.34 gives "12.3 s".
juce::String seconds (double value) { return juce::String (value, value < 10.0 ? 2 : 1) + " s"; }

} // namespace

// juce::String takes 0 decimals to mean as many as the value has: whole numbers are rounded here.
juce::String DecayView::figureText (double value, int decimals)
{
    // Non-finite values, meaning bands without a figure, print a fixed placeholder instead of a
    // number.
    if (! std::isfinite (value))
        return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93"));
    // With 0 decimals the value is rounded first: a D50 of 0.4567 scaled by 100 is 45.67 and shows
    // as 46.
    return decimals > 0 ? juce::String (value, decimals) : juce::String (juce::roundToInt (value));
}

DecayView::DecayView()
{
    modeButton.setButtonText ("Cijfers");
    modeButton.setTooltip ("Wissel tussen het energieverval en de zaalakoestische cijfers (ISO 3382-1) per octaafband");
    // Flips the mode through showTable, which also sets the button text to name the other view.
    modeButton.onClick = [this] { showTable (! tableShown); };
    addAndMakeVisible (modeButton);
}

DecayView::~DecayView() = default;

void DecayView::showTable (bool table)
{
    // Asking for the current mode again changes nothing and costs no repaint.
    if (table == tableShown)
        return;
    tableShown = table;
    modeButton.setButtonText (table ? "Verval" : "Cijfers");
    repaint();
}

void DecayView::show (const ResponseFigures& next)
{
    // Skips relayout and repaint when the figures match those shown; the hasFigures check keeps
    // the first call from being compared against default figures and skipped.
    if (hasFigures && sameFigures (next, figures))
        return;
    hasFigures = true;
    figures = next;
    // The curve path depends on the figures, so it is rebuilt here and not in paint.
    layOut();
    repaint();
}

void DecayView::resized() { layOut(); }

void DecayView::layOut()
{
    // The button sits in the top caption strip, 70 px in from the right edge.
    modeButton.setBounds (getWidth() - 70, 3, 62, 18);
    auto area = getLocalBounds().toFloat().reduced (10.0f, 0.0f);
    area.removeFromTop (24.0f);
    area.removeFromBottom (6.0f);
    // The right 112 px hold the per-band bars, kept 10 px apart from the plot.
    bars = area.removeFromRight (112.0f);
    area.removeFromRight (10.0f);
    // Room for the level labels on the left and the time labels below.
    plot = area.withTrimmedLeft (38.0f).withTrimmedBottom (16.0f).withTrimmedTop (4.0f);

    curve.clear();
    // Without figures, a positive length or room to draw, the path stays empty and paintDecay
    // shows only the hint.
    if (! hasFigures || figures.lengthSeconds <= 0.0 || plot.isEmpty())
        return;
    const auto last = static_cast<float> (kDecayCurvePoints - 1);
    for (std::size_t k = 0; k < kDecayCurvePoints; ++k)
    {
        // Point k lands at k/(kDecayCurvePoints-1) of the width, so the first sits on the left
        // edge and the last on the right.
        const auto x = plot.getX() + plot.getWidth() * static_cast<float> (k) / last;
        // The level divided by the floor gives depth: -40 dB over -80 is 0.5, halfway down. -100
        // dB gives 1.25 and is clamped to the bottom, and anything above 0 dB is clamped to the
        // top.
        const auto y = plot.getY() + plot.getHeight() * juce::jlimit (0.0f, 1.0f, figures.decayDb[k] / kPlotFloorDb);
        if (k == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
}

void DecayView::paint (juce::Graphics& g)
{
    // Counted on every call, whichever view is drawn.
    ++paints;
    if (tableShown)
        paintTable (g);
    else
        paintDecay (g);
}

void DecayView::paintTable (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    paintViewFrame (g, bounds, "Zaalakoestiek");
    const auto& a = figures.acoustics;
    auto area = bounds.reduced (10.0f, 0.0f).withTrimmedTop (kViewCaptionHeight).withTrimmedBottom (6.0f);
    // The table is drawn only from measured figures; before any figures arrive, or while measured
    // is zero, a hint fills the area instead.
    if (! hasFigures || a.measured == 0)
    {
        g.setColour (palette::hint);
        g.drawText (hasFigures ? "Wordt gemeten..." : "Nog geen impulsrespons", area, juce::Justification::centred,
                    false);
        return;
    }

    // One table line: each band value is multiplied by scale and printed with decimals places, so
    // fractions show as percent and seconds as milliseconds.
    struct Row
    {
        const char* caption;
        const RoomAcoustics::Bands* values;
        double scale;
        int decimals;
    };
    // The first row takes the figures' predicted band times; the other rows take the acoustics.
    std::vector<Row> rows { { "T60 Eyring s", &figures.bandRt60, 1.0, 2 },
                            { "EDT s", &a.edt, 1.0, 2 },
                            { "T20 s", &a.t20, 1.0, 2 },
                            { "T30 s", &a.t30, 1.0, 2 },
                            { "C50 dB", &a.c50, 1.0, 1 },
                            { "C80 dB", &a.c80, 1.0, 1 },
                            { "D50 %", &a.d50, 100.0, 0 },
                            { "Ts ms", &a.ts, 1000.0, 0 } };
    // The two IACC rows appear only when pair is non-zero.
    if (a.pair != 0)
    {
        rows.push_back ({ "IACC vroeg", &a.iaccEarly, 1.0, 2 });
        rows.push_back ({ "IACC laat", &a.iaccLate, 1.0, 2 });
    }
    // One extra share goes to the header: eight rows give nine equal lines, ten rows give eleven.
    const auto rowHeight = area.getHeight() / static_cast<float> (rows.size() + 1);
    const auto captionWidth = 62.0f;
    const auto columnWidth = (area.getWidth() - captionWidth) / static_cast<float> (std::size (kBandNames));
    // The font shrinks with short rows: at most 11 px, and 2 px under the row height.
    g.setFont (juce::FontOptions (std::min (11.0f, rowHeight - 2.0f)));
    // The unit once, in the caption column: "125 Hz" does not fit a column at 100 %.
    auto header = area.removeFromTop (rowHeight);
    g.setColour (palette::hint);
    g.drawText ("band Hz", header.removeFromLeft (captionWidth), juce::Justification::centredLeft, false);
    for (const auto* band : kBandNames)
        g.drawText (band, header.removeFromLeft (columnWidth), juce::Justification::centredRight, false);
    for (std::size_t r = 0; r < rows.size(); ++r)
    {
        auto line = area.removeFromTop (rowHeight);
        // Even rows get a shaded band to guide the eye across the line.
        if (r % 2 == 0)
        {
            g.setColour (palette::raised.withAlpha (0.6f));
            g.fillRect (line);
        }
        g.setColour (palette::hint);
        g.drawText (rows[r].caption, line.removeFromLeft (captionWidth), juce::Justification::centredLeft, false);
        g.setColour (palette::offWhite);
        for (std::size_t b = 0; b < std::size (kBandNames); ++b)
            g.drawText (figureText ((*rows[r].values)[b] * rows[r].scale, rows[r].decimals),
                        line.removeFromLeft (columnWidth), juce::Justification::centredRight, false);
    }
}

void DecayView::paintDecay (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    paintViewFrame (g, bounds, "Energieverval");
    g.drawText ("T60 / T30", bars.withY (0.0f).withHeight (kViewCaptionHeight), juce::Justification::centredLeft,
                false);

    g.setColour (palette::raised);
    g.fillRect (plot);
    g.setFont (juce::FontOptions (11.0f));
    // Grid lines run every 20 dB from 0 to the floor, giving five lines at 0, -20, -40, -60 and
    // -80, each labelled in the left margin that layOut trims off.
    for (auto db = 0.0f; db >= kPlotFloorDb; db -= 20.0f)
    {
        const auto y = plot.getY() + plot.getHeight() * db / kPlotFloorDb;
        g.setColour (palette::greyFaint);
        g.drawHorizontalLine (juce::roundToInt (y), plot.getX(), plot.getRight());
        g.setColour (palette::hint);
        g.drawText (juce::String (juce::roundToInt (db)) + " dB",
                    juce::Rectangle<float> (plot.getX() - 40.0f, y - 7.0f, 36.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
    g.setColour (palette::grey);
    g.drawRect (plot, 1.0f);

    const auto timeLine = juce::Rectangle<float> (plot.getX(), plot.getBottom() + 2.0f, plot.getWidth(), 14.0f);
    // The frame and grid are drawn even without a response, so the empty plot keeps its shape.
    if (! hasFigures || figures.lengthSeconds <= 0.0)
    {
        g.setColour (palette::hint);
        g.drawText ("Nog geen impulsrespons", plot, juce::Justification::centred, false);
        return;
    }
    g.setColour (palette::hint);
    g.drawText ("0 s", timeLine, juce::Justification::centredLeft, false);
    // Labels at the start, middle and end of the response's length match the even x spread of the
    // curve's points.
    g.drawText (seconds (0.5 * figures.lengthSeconds), timeLine, juce::Justification::centred, false);
    g.drawText (seconds (figures.lengthSeconds), timeLine, juce::Justification::centredRight, false);

    g.setColour (palette::accent);
    g.strokePath (curve, juce::PathStrokeType (1.8f));

    // The bands, low to high, as bars relative to the longest; the measured T30, where there
    // is one, as a line through the bar's lower half, so a room that dies faster (or slower)
    // than its prediction shows at a glance.
    auto longest = std::max (0.1, *std::max_element (figures.bandRt60.begin(), figures.bandRt60.end()));
    for (const auto t30 : figures.acoustics.t30)
        if (std::isfinite (t30))
            longest = std::max (longest, t30);
    const auto rowHeight = bars.getHeight() / static_cast<float> (std::size (kBandNames));
    // 28 px on the left hold the band name and a gap, and 42 px on the right hold the value text:
    // with bars 112 px wide, 42 px remain for the bar itself.
    const auto barSpace = bars.getWidth() - 28.0f - 42.0f;
    for (std::size_t b = 0; b < std::size (kBandNames); ++b)
    {
        const auto row = bars.withY (bars.getY() + rowHeight * static_cast<float> (b)).withHeight (rowHeight);
        const auto t = figures.bandRt60[b];
        // Negative times draw no bar; a t of 1 s with longest 2 s fills half of barSpace.
        const auto length = static_cast<float> (barSpace * std::max (0.0, t) / longest);
        g.setColour (palette::hint);
        g.drawText (kBandNames[b], row.withWidth (24.0f), juce::Justification::centredRight, false);
        g.setColour (palette::slate.brighter (0.4f));
        g.fillRect (juce::Rectangle<float> (row.getX() + 28.0f, row.getY() + 2.0f, length, rowHeight - 4.0f));
        // The value follows whichever reaches further, the bar or the T30 line, so the line
        // never runs through it.
        auto reach = length;
        if (const auto t30 = figures.acoustics.t30[b]; std::isfinite (t30))
        {
            const auto t30Length = static_cast<float> (barSpace * t30 / longest);
            reach = std::max (reach, t30Length);
            g.setColour (palette::accent);
            // The measured line is 2 px high at 62% of the row height, so it crosses the bar's
            // lower half.
            g.fillRect (juce::Rectangle<float> (row.getX() + 28.0f, row.getY() + rowHeight * 0.62f, t30Length, 2.0f));
        }
        g.setColour (palette::offWhite);
        // The predicted time is printed 4 px past the end of whichever reaches further, the bar or
        // the line.
        g.drawText (seconds (t), row.withTrimmedLeft (32.0f + reach), juce::Justification::centredLeft, false);
    }
}
} // namespace nuvarel
