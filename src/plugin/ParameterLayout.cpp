/*
 * Builds the processor's host parameter layout and offers setters and a getter keyed by parameter
 * ID. The layout adds fourteen float parameters, then the order, preset, perspective and expert
 * parameters. The two setters check a value and push it through setNormalisedWithNotification so
 * the host and listeners hear of it. getParamPlain reads the state's raw atomic value.
 */
#include "ParameterAccess.h"
#include "PluginProcessor.h"
#include "RoomPresets.h"

namespace
{
juce::StringArray toStringArray (const std::array<const char*, nuvarel::kNumPresets>& texts)
{
    juce::StringArray result;
    for (auto* text : texts)
        result.add (juce::String::fromUTF8 (text));
    return result;
}

// A step size of 0 keeps the range continuous. Every parameter gets version hint 1 in its
// ParameterID.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      float minimum, float maximum, float defaultValue, float skew)
{
    juce::NormalisableRange<float> range (minimum, maximum, 0.0f, skew);
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue);
}
} // namespace

// Declared extern in PluginProcessor.h. The editor fills its preset box from kPresetNames, so this
// order is the order of the "presetIndex" choices.
const juce::StringArray kPresetIds = toStringArray (nuvarel::kPresetKeys);
const juce::StringArray kPresetNames = toStringArray (nuvarel::kPresetDisplayNames);

juce::AudioProcessorValueTreeState::ParameterLayout BrevaloRoomProcessor::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // These adds must keep kParameterIds' order, which index-only hosts rely on. The distance skew
    // of 0.55 gives the low end more travel: halfway on the knob is 0.5 + 29.5 × 0.5^(1/0.55) ≈
    // 8.9 m, not 15.25 m.
    layout.add (makeFloat ("length", "Length", 1.5f, 60.0f, 10.0f, 1.0f),
                makeFloat ("width", "Width", 1.5f, 60.0f, 8.0f, 1.0f),
                makeFloat ("height", "Height", 1.5f, 60.0f, 4.0f, 1.0f),
                makeFloat ("sourceX", "Source X", 0.1f, 60.0f, 3.0f, 1.0f),
                makeFloat ("sourceY", "Source Y", 0.1f, 60.0f, 4.0f, 1.0f),
                makeFloat ("sourceZ", "Source Z", 0.1f, 60.0f, 1.5f, 1.0f),
                makeFloat ("micX", "Mic X", 0.1f, 60.0f, 7.0f, 1.0f),
                makeFloat ("micY", "Mic Y", 0.1f, 60.0f, 4.0f, 1.0f),
                makeFloat ("micZ", "Mic Z", 0.1f, 60.0f, 1.2f, 1.0f),
                makeFloat ("roomSize", "Size", 0.5f, 2.0f, 1.0f, 1.0f),
                makeFloat ("distance", "Distance", 0.5f, 30.0f, 8.0f, 0.55f),
                makeFloat ("dryWet", "Dry/Wet", 0.0f, 1.0f, 0.35f, 1.0f),
                makeFloat ("outputGain", "Output Gain", -30.0f, 12.0f, 0.0f, 1.0f),
                makeFloat ("damping", "Damping", 0.3f, 2.5f, 1.0f, 1.0f));
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { "imageOrder", 1 }, "Order", 5, 15, 8));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "presetIndex", 1 }, "Preset", kPresetNames, 0));
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "filterMode", 1 }, "Perspective",
                                                              juce::StringArray { "Stage", "Backstage" }, 0));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "expertMode", 1 }, "Expert Geometry", false));
    return layout;
}

namespace
{
// setValue alone changes the value without telling anyone. The second call is what reaches the
// host and attached controls.
void setNormalisedWithNotification (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}
} // namespace

// An unknown ID is ignored. The plain value is clamped to the parameter's range before conversion:
// 100 for "distance" lands at 30 m, normalised 1.0.
void setParamPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    auto* parameter = state.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // A NaN would pass any clamp and poison the room; it is not a position anyone meant.
    if (std::isnan (plainValue))
        return;
    const auto clamped = juce::jlimit (range.start, range.end, plainValue);
    setNormalisedWithNotification (*parameter, range.convertTo0to1 (clamped));
}

void setParamNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& id, float normalisedValue)
{
    auto* parameter = state.getParameter (id);
    // The input is clamped to 0…1. NaN or an unknown ID changes nothing.
    if (parameter == nullptr || std::isnan (normalisedValue))
        return;
    setNormalisedWithNotification (*parameter, juce::jlimit (0.0f, 1.0f, normalisedValue));
}

// Returns the plain, not normalised, value. An unknown ID reads 0, which is also a legal value for
// "dryWet" and "outputGain".
float getParamPlain (const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    if (auto* value = state.getRawParameterValue (id))
        return value->load();
    return 0.0f;
}
