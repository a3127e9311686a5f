#include "DecayView.h"
#include "Palette.h"
#include "ViewFrame.h"

#include <algorithm>
#include <cstring>

namespace nuvarel
{
namespace
{
const char* const kBandNames[] = { "63", "125", "250", "500", "1k", "2k", "4k", "8k" };
static_assert (std::size (kBandNames) == brevalo::kOctaveBands.size());

juce::String seconds (double value) { return juce::String (value, value < 10.0 ? 2 : 1) + " s"; }
} // namespace

DecayView::DecayView() = default;
DecayView::~DecayView() = default;

void DecayView::show (const ResponseFigures& next)
{
    // The figures are plain numbers without padding: equal bytes, equal figures.
    if (hasFigures && std::memcmp (&next, &figures, sizeof (figures)) == 0)
        return;
    hasFigures = true;
    figures = next;
    layOut();
    repaint();
}

void DecayView::resized() { layOut(); }

void DecayView::layOut()
{
    auto area = getLocalBounds().toFloat().reduced (10.0f, 0.0f);
    area.removeFromTop (24.0f);
    area.removeFromBottom (6.0f);
    bars = area.removeFromRight (112.0f);
    area.removeFromRight (10.0f);
    // Room for the level labels on the left and the time labels below.
    plot = area.withTrimmedLeft (38.0f).withTrimmedBottom (16.0f).withTrimmedTop (4.0f);

    curve.clear();
    if (! hasFigures || figures.lengthSeconds <= 0.0 || plot.isEmpty())
        return;
    const auto last = static_cast<float> (kDecayCurvePoints - 1);
    for (std::size_t k = 0; k < kDecayCurvePoints; ++k)
    {
        const auto x = plot.getX() + plot.getWidth() * static_cast<float> (k) / last;
        const auto y = plot.getY() + plot.getHeight() * juce::jlimit (0.0f, 1.0f, figures.decayDb[k] / kPlotFloorDb);
        if (k == 0)
            curve.startNewSubPath (x, y);
        else
            curve.lineTo (x, y);
    }
}

void DecayView::paint (juce::Graphics& g)
{
    ++paints;

    const auto bounds = getLocalBounds().toFloat();
    paintViewFrame (g, bounds, "Energieverval");
    g.drawText ("T60 per band", bars.withY (0.0f).withHeight (kViewCaptionHeight), juce::Justification::centredLeft,
                false);

    g.setColour (palette::raised);
    g.fillRect (plot);
    g.setFont (juce::FontOptions (11.0f));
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
    if (! hasFigures || figures.lengthSeconds <= 0.0)
    {
        g.setColour (palette::hint);
        g.drawText ("Nog geen impulsrespons", plot, juce::Justification::centred, false);
        return;
    }
    g.setColour (palette::hint);
    g.drawText ("0 s", timeLine, juce::Justification::centredLeft, false);
    g.drawText (seconds (0.5 * figures.lengthSeconds), timeLine, juce::Justification::centred, false);
    g.drawText (seconds (figures.lengthSeconds), timeLine, juce::Justification::centredRight, false);

    g.setColour (palette::accent);
    g.strokePath (curve, juce::PathStrokeType (1.8f));

    // The bands, low to high, as bars relative to the longest.
    const auto longest = std::max (0.1, *std::max_element (figures.bandRt60.begin(), figures.bandRt60.end()));
    const auto rowHeight = bars.getHeight() / static_cast<float> (std::size (kBandNames));
    const auto barSpace = bars.getWidth() - 28.0f - 42.0f;
    for (std::size_t b = 0; b < std::size (kBandNames); ++b)
    {
        const auto row = bars.withY (bars.getY() + rowHeight * static_cast<float> (b)).withHeight (rowHeight);
        const auto t = figures.bandRt60[b];
        const auto length = static_cast<float> (barSpace * std::max (0.0, t) / longest);
        g.setColour (palette::hint);
        g.drawText (kBandNames[b], row.withWidth (24.0f), juce::Justification::centredRight, false);
        g.setColour (palette::slate.brighter (0.4f));
        g.fillRect (juce::Rectangle<float> (row.getX() + 28.0f, row.getY() + 2.0f, length, rowHeight - 4.0f));
        g.setColour (palette::offWhite);
        g.drawText (seconds (t), row.withTrimmedLeft (32.0f + length), juce::Justification::centredLeft, false);
    }
}
} // namespace nuvarel
