#pragma once
// The current response's energy decay: the curve in dB over the response's length, and the
// eight band reverberation times the room predicts (Eyring) as bars beside it, each with the
// T30 measured on the response as a line over it. A button in the caption turns the view to
// the response's room-acoustic figures (ISO 3382-1) as a table per octave band, and back.
//
// Threads: message thread only. It redraws only when show() brings other figures; the
// curve's path is made then (and on a resize), never while painting.

#include "RoomResponse.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace nuvarel
{
class DecayView : public juce::Component
{
public:
    /** The lowest level the plot shows; quieter parts of the curve run along its bottom. */
    static constexpr float kPlotFloorDb = -80.0f;

    DecayView();
    ~DecayView() override;

    /** Shows these figures; the same figures again change nothing. */
    void show (const ResponseFigures& figures);

    /** The curve and bars, or the table of figures. */
    bool showsTable() const noexcept { return tableShown; }
    void showTable (bool table);

    /** A figure of the table as shown: `decimals` places, whole numbers for 0 (as ISO 3382
        tables quote D50 in percent and Ts in milliseconds), a dash where the band has none. */
    static juce::String figureText (double value, int decimals);

    /** Where the curve is drawn: 0 dB at the top, kPlotFloorDb at the bottom, the response's
        first sample at the left edge and its last at the right. */
    juce::Rectangle<float> plotArea() const noexcept { return plot; }

    /** The caption's button that switches between the curve and the table. */
    juce::Button& modeSwitch() noexcept { return modeButton; }

    /** Times paint() ran: tests check that an idle window does not redraw. */
    int paintCount() const noexcept { return paints; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layOut();
    void paintDecay (juce::Graphics& g);
    void paintTable (juce::Graphics& g);

    ResponseFigures figures;
    bool hasFigures = false;
    bool tableShown = false;
    juce::TextButton modeButton;
    juce::Rectangle<float> plot, bars;
    juce::Path curve;
    int paints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecayView)
};
} // namespace nuvarel
