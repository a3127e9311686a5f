/*
 * Turns each row of the parameter table into a host parameter and converts continuous values to
 * and from the text that hosts and the window show. Continuous rows become float parameters whose
 * text functions call valueText and valueFromText with their table row. Integer, choice and toggle
 * rows become int, choice and bool parameters. A PluginParameters object caches each row's
 * parameter and raw value pointer once, so later reads are indexed atomic loads that valueAt
 * clamps and guards against NaN.
 */
#include "PluginParameters.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
// valueText shows this for negative values, and valueFromText turns it back into "-".
const juce::String kMinusSign (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// Units are UTF-8 ("°").
juce::String unitOf (const ParameterSpec& spec) { return juce::String::fromUTF8 (spec.unit); }
// Both compare the whole unit string, so only a unit of exactly "%" or "Hz" gets the percentage or
// kilohertz handling.
bool isPercent (const ParameterSpec& spec) { return unitOf (spec) == "%"; }
bool isHertz (const ParameterSpec& spec) { return unitOf (spec) == "Hz"; }

// Frequencies from here up read in kHz with one decimal: "20.0 kHz" rather than "20000 Hz".
constexpr double kKiloHertzFrom = 1000.0;

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterSpec& spec)
{
    const juce::ParameterID id { spec.id, 1 };
    switch (spec.kind)
    {
        case ParameterKind::integer:
            // The table's floats are truncated toward zero, so integer rows need a whole minimum,
            // maximum and default.
            return std::make_unique<juce::AudioParameterInt> (id, spec.name, static_cast<int> (spec.minimum),
                                                              static_cast<int> (spec.maximum),
                                                              static_cast<int> (spec.defaultValue));
        case ParameterKind::choice:
        {
            juce::StringArray choices;
            // Reads numChoices entries from spec.choices. The default is an index into them.
            for (int i = 0; i < spec.numChoices; ++i)
                choices.add (juce::String::fromUTF8 (spec.choices[i]));
            return std::make_unique<juce::AudioParameterChoice> (id, spec.name, choices,
                                                                 static_cast<int> (spec.defaultValue));
        }
        case ParameterKind::toggle:
            // Any default above 0.5 means on.
            return std::make_unique<juce::AudioParameterBool> (id, spec.name, spec.defaultValue > 0.5f);
        case ParameterKind::continuous:
            break;
    }
    const juce::NormalisableRange<float> range (spec.minimum, spec.maximum, 0.0f, spec.skew);
    // The table lives as long as the program, so the functions may hold on to its row.
    const auto* row = &spec;
    const auto attributes =
        juce::AudioParameterFloatAttributes()
            .withStringFromValueFunction (
                [row] (float value, int maximumLength)
                {
                    auto text = PluginParameters::valueText (*row, value);
                    // A host with little room gets the number before the unit ("20.0k" for kHz).
                    if (maximumLength > 0 && text.length() > maximumLength)
                        text = (text.upToFirstOccurrenceOf (" ", false, false) + (text.endsWith (" kHz") ? "k" : ""))
                                   .substring (0, maximumLength);
                    return text;
                })
            .withValueFromStringFunction ([row] (const juce::String& text)
                                          { return PluginParameters::valueFromText (*row, text); });
    return std::make_unique<juce::AudioParameterFloat> (id, spec.name, range, spec.defaultValue, attributes);
}
} // namespace

juce::String PluginParameters::valueText (const ParameterSpec& spec, float plainValue)
{
    // The hertz value is rounded before the test, so 999.6 Hz already reads in kHz. 999.6 / 100 =
    // 9.996, rounded to 10, then / 10 gives "1.0 kHz". 12345 Hz gives "12.3 kHz".
    if (isHertz (spec) && std::round (std::abs (static_cast<double> (plainValue))) >= kKiloHertzFrom)
    {
        const auto kHz = std::round (static_cast<double> (plainValue) / 100.0) / 10.0;
        return (kHz < 0.0 ? kMinusSign : juce::String()) + juce::String (std::abs (kHz), 1) + " kHz";
    }
    const auto scale = std::pow (10.0, spec.decimals);
    // Percent rows show the fraction × 100: 0.4237 with 0 decimals becomes round(42.37) = 42. The
    // sign tests use half a display step, so a value shown as 0 carries no minus, and only "dB"
    // rows get a "+".
    const auto shown = std::round ((isPercent (spec) ? 100.0 : 1.0) * static_cast<double> (plainValue) * scale) / scale;
    // Anything that rounds to zero reads as a plain zero.
    const auto sign = shown <= -0.5 / scale ? kMinusSign : (shown >= 0.5 / scale && unitOf (spec) == "dB" ? "+" : "");
    const auto magnitude = std::abs (shown);
    auto text =
        sign
        + (spec.decimals > 0 ? juce::String (magnitude, spec.decimals) : juce::String (juce::roundToInt (magnitude)));
    // A row with an empty unit gets no trailing space.
    if (spec.unit[0] != '\0')
        text << " " << unitOf (spec);
    return text;
}

float PluginParameters::valueFromText (const ParameterSpec& spec, const juce::String& typed)
{
    auto text = typed.trim().replace (kMinusSign, "-").replaceCharacter (',', '.');
    const auto unit = unitOf (spec);
    const auto withUnit = unit.isNotEmpty() && text.endsWithIgnoreCase (unit);
    if (withUnit)
        text = text.dropLastCharacters (unit.length()).trimEnd();
    // "20 kHz" and "20k" are kilohertz; a bare number stays in hertz.
    const auto kilo = isHertz (spec) && text.endsWithIgnoreCase ("k");
    // "kHz" ends with the unit "Hz", so stripping the unit leaves "20 k". This step then trims
    // that to "20" and marks it as kilohertz.
    if (kilo)
        text = text.dropLastCharacters (1).trimEnd();
    if (! text.containsAnyOf ("0123456789"))
        return spec.defaultValue;

    // Parsed exactly as a plain host parameter parses numbers, so "0.350000000" stays 0.35f.
    const auto value = text.getFloatValue();
    if (! std::isfinite (value))
        return spec.defaultValue;
    // "42" and "42 %" give 0.42, "0.42" stays 0.42, and "1" stays 1.0, because only numbers above
    // 1 count as percentages. Nothing here clamps the result to the row's range.
    if (isPercent (spec) && (withUnit || value > 1.0f))
        return static_cast<float> (static_cast<double> (value) / 100.0);
    if (kilo)
        return static_cast<float> (static_cast<double> (value) * kKiloHertzFrom);
    return value;
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginParameters::createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : kParameterTable)
        layout.add (makeParameter (spec));
    return layout;
}

// valueAt and operator[] dereference these pointers without checks. The assertion catches an ID
// the state lacks only in debug builds.
PluginParameters::PluginParameters (juce::AudioProcessorValueTreeState& state)
{
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        parameters[i] = state.getParameter (kParameterTable[i].id);
        values[i] = state.getRawParameterValue (kParameterTable[i].id);
        jassert (parameters[i] != nullptr && values[i] != nullptr);
    }
}

// The index is not checked. Callers pass indexOf or a loop index below kNumParameters.
float PluginParameters::valueAt (std::size_t index) const noexcept
{
    // A host may set a normalised NaN, which JUCE's range clamp lets through: it would stay
    // in the mix smoothing and the moving reflections' filters until the next prepare.
    const auto& spec = kParameterTable[index];
    const auto v = values[index]->load (std::memory_order_relaxed);
    // Clamping uses the table row's range, so every read stays within that row's minimum and
    // maximum.
    return std::isnan (v) ? spec.defaultValue : std::clamp (v, spec.minimum, spec.maximum);
}

std::array<float, kNumParameters> PluginParameters::plainValues() const noexcept
{
    std::array<float, kNumParameters> result {};
    for (std::size_t i = 0; i < kNumParameters; ++i)
        result[i] = valueAt (i);
    return result;
}

// roomShapeOf only sees clamped values with NaN already replaced. This matters when two readings
// are compared, because a NaN never equals itself.
std::array<float, kNumParameters> PluginParameters::roomShape() const noexcept { return roomShapeOf (plainValues()); }
} // namespace nuvarel
