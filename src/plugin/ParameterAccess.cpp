/*
 * Gives every outside write one path: clamp, convert to a normalised value, then setValue followed
 * by notifying the parameter's listeners. The by-ID helpers look the parameter up first and do
 * nothing when it is absent.
 */
#include "ParameterAccess.h"

namespace nuvarel
{
namespace
{
void setNormalisedWithNotification (juce::RangedAudioParameter& parameter, float normalised)
{
    // setValue alone stores the value; the next line tells the parameter's listeners of it.
    parameter.setValue (normalised);
    parameter.sendValueChangedMessageToListeners (normalised);
}
} // namespace

void setPlainNotifying (juce::RangedAudioParameter& parameter, float plainValue)
{
    // A NaN would pass any clamp and poison the room.
    if (std::isnan (plainValue))
        return;
    const auto& range = parameter.getNormalisableRange();
    // The clamp is in plain units, before conversion: 25 on a 1..20 range becomes 20, then the
    // normalised 1.
    const auto clamped = juce::jlimit (range.start, range.end, plainValue);
    setNormalisedWithNotification (parameter, range.convertTo0to1 (clamped));
}

void setNormalisedNotifying (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    if (std::isnan (normalisedValue))
        return;
    setNormalisedWithNotification (parameter, juce::jlimit (0.0f, 1.0f, normalisedValue));
}

void setParamPlain (juce::AudioProcessorValueTreeState& state, const juce::String& id, float plainValue)
{
    if (auto* parameter = state.getParameter (id))
        setPlainNotifying (*parameter, plainValue);
}

void setParamNormalised (juce::AudioProcessorValueTreeState& state, const juce::String& id, float normalisedValue)
{
    if (auto* parameter = state.getParameter (id))
        setNormalisedNotifying (*parameter, normalisedValue);
}

float getParamPlain (const juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    // Reads the parameter's raw atomic value directly.
    if (auto* value = state.getRawParameterValue (id))
        return value->load();
    return 0.0f;
}
} // namespace nuvarel
