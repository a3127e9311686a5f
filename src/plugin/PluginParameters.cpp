#include "PluginParameters.h"

namespace nuvarel
{
namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };
    switch (spec.kind)
    {
        case ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt> (id, spec.name, static_cast<int> (spec.minimum),
                                                              static_cast<int> (spec.maximum),
                                                              static_cast<int> (spec.defaultValue));
        case ParameterKind::choice:
        {
            juce::StringArray choices;
            for (int i = 0; i < spec.numChoices; ++i)
                choices.add (juce::String::fromUTF8 (spec.choices[i]));
            return std::make_unique<juce::AudioParameterChoice> (id, spec.name, choices,
                                                                 static_cast<int> (spec.defaultValue));
        }
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);
        case ParameterKind::continuous:
            break;
    }
    const juce::NormalisableRange<float> range (spec.minimum, spec.maximum, 0.0f, spec.skew);
    return std::make_unique<juce::AudioParameterFloat> (id, spec.name, range, spec.defaultValue);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout PluginParameters::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : kParameterTable)
        layout.add (makeParameter (spec));
    return layout;
}

PluginParameters::PluginParameters (juce::AudioProcessorValueTreeState& state)
{
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        parameters[i] = state.getParameter (kParameterTable[i].id);
        values[i] = state.getRawParameterValue (kParameterTable[i].id);
        jassert (parameters[i] != nullptr && values[i] != nullptr);
    }
}

std::array<float, kNumParameters> PluginParameters::plainValues() const noexcept
{
    std::array<float, kNumParameters> result {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        result[i] = values[i]->load (std::memory_order_relaxed);
    return result;
}

std::array<float, kNumParameters> PluginParameters::roomShape() const noexcept
{
    std::array<float, kNumParameters> result {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        if (kParameterTable[i].shapesRoom)
            result[i] = values[i]->load (std::memory_order_relaxed);
    return result;
}
} // namespace nuvarel
