#pragma once
// The current response's energy decay: the curve in dB over the response's length, and the
// eight band reverberation times as bars beside it.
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

    /** Where the curve is drawn: 0 dB at the top, kPlotFloorDb at the bottom, the response's
        first sample at the left edge and its last at the right. */
    juce::Rectangle<float> plotArea() const noexcept { return plot; }

    /** Times paint() ran: tests check that an idle window does not redraw. */
    int paintCount() const noexcept { return paints; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void layOut();

    ResponseFigures figures;
    bool hasFigures = false;
    juce::Rectangle<float> plot, bars;
    juce::Path curve;
    int paints = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecayView)
};
} // namespace nuvarel
