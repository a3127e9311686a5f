#include "StatusLine.h"

#include <cmath>

namespace nuvarel
{
juce::String formatStatusLine (double irLengthSeconds, double t60Seconds, int responseLevel, double wetGainDb)
{
    // Two spaces either side of the middle dot (U+00B7).
    static const juce::String separator (juce::CharPointer_UTF8 (" s  \xc2\xb7  T60 "));
    static const juce::String wetSeparator (juce::CharPointer_UTF8 (" s  \xc2\xb7  Nat "));
    const auto line = "IR " + juce::String (irLengthSeconds, 2) + separator + juce::String (t60Seconds, 2);
    if (responseLevel == 0 || ! std::isfinite (wetGainDb))
        return line + " s";
    return line + wetSeparator + (wetGainDb >= 0.0 ? "+" : "") + juce::String (wetGainDb, 1) + " dB";
}

juce::String withHrtfNote (const juce::String& figures, SpatialRoomBuilder::HrtfUse use, const juce::String& chosenFile)
{
    using Use = SpatialRoomBuilder::HrtfUse;
    static const juce::String separator (juce::CharPointer_UTF8 ("  \xc2\xb7  "));
    if (use == Use::packagedInstead)
    {
        // The file's name only: the line is short, and its tooltip gives the whole story.
        const auto name = chosenFile.fromLastOccurrenceOf ("/", false, false);
        return figures + separator + "HRTF " + (name.isNotEmpty() ? name : chosenFile)
               + " onbruikbaar, standaardset speelt";
    }
    if (use == Use::none)
        return figures + separator + "Geen bruikbare HRTF-set";
    return figures;
}
} // namespace nuvarel
