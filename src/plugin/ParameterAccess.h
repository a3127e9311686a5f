#pragma once
// Setting a parameter from outside the host: a remote controller, a command-line tool, a test.

#include <juce_audio_processors/juce_audio_processors.h>

namespace nuvarel
{
/** Sets `parameter` from a value in its own units: clamped to the range, converted with the
    range's own mapping (skew included), then set with host and listener notification. A NaN
    is not a value anyone meant and is ignored. No change gesture is opened. */
void setPlainNotifying (juce::RangedAudioParameter& parameter, float plainValue);

/** Sets `parameter` from a normalised value clamped to [0, 1], with notification; NaN ignored. */
void setNormalisedNotifying (juce::RangedAudioParameter& parameter, float normalisedValue);

/** The same by ID; unknown IDs are ignored. */
void setParamPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue);
void setParamNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& id, float normalisedValue);

/** The plain value a parameter currently holds (choices read as their index); 0 for unknown IDs. */
float getParamPlain (const juce::AudioProcessorValueTreeState& state, const juce::String& id);
} // namespace nuvarel
