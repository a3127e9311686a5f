#pragma once
// Writing WAV files so that a failed or interrupted write never leaves a half file behind.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

namespace nuvarel::wav
{
/** Can a file be created at `target` (its folder exists and is writable, it is not a folder)? */
bool canWriteTo (const juce::File& target, juce::String& error);

/** Writes 32-bit IEEE-float samples to a temporary file beside `target`, then moves it
    into place. On failure nothing is left at `target` and `error` says why. */
bool writeFloatWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate,
                    juce::String& error);
} // namespace nuvarel::wav
