#pragma once
// Loading a VST3 bundle the way a DAW does, for tools and host-level tests.

#include <juce_audio_processors/juce_audio_processors.h>

namespace nuvarel::host
{
/** Loads the first plug-in in the bundle and prepares it for stereo (or mono) processing.
    Returns null and fills `error` when the bundle cannot be loaded. Call on the message thread. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** The description the host reads from the bundle's factory. */
bool describePlugin (const juce::File& bundle, juce::PluginDescription& description, juce::String& error);

/** The installed bundle if there is one, else the build tree's. */
juce::File defaultBundle (const juce::String& builtBundlePath);

/** The parameter with this ID in a hosted instance, or null. */
juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id);

/** Sets a hosted parameter from a value in its own units, as the plug-in's range maps it. */
bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue);
} // namespace nuvarel::host
