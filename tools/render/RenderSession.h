#pragma once
// One offline render through the hosted bundle: parameters and the audio itself.

#include "PluginHost.h"

#include <functional>

namespace nuvarel::render
{
struct ParamSetting
{
    juce::String id;
    float value = 0.0f;
};

/** Sets a hosted parameter from a value in its own units (choices by index, booleans 0/1). */
bool applySetting (juce::AudioPluginInstance& plugin, const ParamSetting& setting);

/** Renders `input` followed by `tailSamples` of silence; `progress` gets 0..1. */
juce::AudioBuffer<float> renderWithTail (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                         int tailSamples, const std::function<void (double)>& progress);
} // namespace nuvarel::render
