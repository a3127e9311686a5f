#pragma once
// The editor's readout of the current impulse response.

#include <juce_core/juce_core.h>

namespace nuvarel
{
/** "IR 2.50 s  ·  T60 1.23 s": both figures in seconds with exactly two decimals. Under a
    Response Level law other than Peak (`responseLevel` 1 or 2) the wet path's gain follows,
    against the room's true level: "IR 2.50 s  ·  T60 1.23 s  ·  Nat -6.2 dB". */
juce::String formatStatusLine (double irLengthSeconds, double t60Seconds, int responseLevel = 0,
                               double wetGainDb = 0.0);
} // namespace nuvarel
