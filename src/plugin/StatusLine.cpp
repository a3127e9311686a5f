#include "StatusLine.h"

namespace nuvarel
{
juce::String formatStatusLine (double irLengthSeconds, double t60Seconds)
{
    // Two spaces either side of the middle dot (U+00B7).
    static const juce::String separator (juce::CharPointer_UTF8 (" s  \xc2\xb7  T60 "));
    return "IR " + juce::String (irLengthSeconds, 2) + separator + juce::String (t60Seconds, 2) + " s";
}
} // namespace nuvarel
