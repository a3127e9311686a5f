#pragma once
// The editor's readout of the current impulse response.

#include "SpatialRoomBuilder.h"

#include <juce_core/juce_core.h>

namespace nuvarel
{
/** "IR 2.50 s  ·  T60 1.23 s": both figures in seconds with exactly two decimals. Under a
    Response Level law other than Peak (`responseLevel` 1 or 2) the wet path's gain follows,
    against the room's true level: "IR 2.50 s  ·  T60 1.23 s  ·  Nat -6.2 dB". */
juce::String formatStatusLine (double irLengthSeconds, double t60Seconds, int responseLevel = 0,
                               double wetGainDb = 0.0);

/** The status line for the Binaural listener: `figures` (formatStatusLine's) as they are
    while the head hears with the set asked for, else followed by what it hears with instead:
    "…  ·  HRTF personal.sofa onbruikbaar, standaardset speelt" for a chosen file the packaged
    set stands in for, "…  ·  Geen bruikbare HRTF-set" when not even that can be read.
    `chosenFile` is the chosen file's path (empty: none). */
juce::String withHrtfNote (const juce::String& figures, SpatialRoomBuilder::HrtfUse use,
                           const juce::String& chosenFile);
} // namespace nuvarel
