#pragma once
// The editor's readout of the current impulse response.

#include <juce_core/juce_core.h>

namespace nuvarel
{
/** "IR 2.50 s  ·  T60 1.23 s": both figures in seconds with exactly two decimals. */
juce::String formatStatusLine (double irLengthSeconds, double t60Seconds);
} // namespace nuvarel
