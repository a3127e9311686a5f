#pragma once
// Setting a parameter from outside the host: a remote controller, a command-line tool.

#include <juce_audio_processors/juce_audio_processors.h>

/** Sets parameter `id` from a value in its own units: clamped to the parameter's range,
    converted with the range's own mapping (skew included), then set with host and
    listener notification. Unknown IDs are ignored; no change gesture is opened. */
void setParamPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue);

/** Sets parameter `id` from a normalised value clamped to [0, 1], with notification.
    Unknown IDs are ignored. */
void setParamNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& id, float normalisedValue);

/** The plain value a parameter currently holds (choices read as their index). */
float getParamPlain (const juce::AudioProcessorValueTreeState& state, const juce::String& id);
