#pragma once
// The parameter table made into host parameters, and typed access to them: references made
// once, so nothing looks a parameter up by its ID while the plug-in runs.

#include "ParameterTable.h"
#include "RoomSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace nuvarel
{
class PluginParameters
{
public:
    /** One host parameter per table row, in table order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** The text a continuous parameter shows for a plain value, in hosts and in the window:
        the row's decimals and unit ("8.0 m", "1.00", "-3.0 dB", "+6.0 dB"; the minus is U+2212), a "%" row as a
        whole percentage ("42 %"), and a "Hz" row from 1000 Hz up in kHz with one decimal ("150 Hz",
        "20.0 kHz"). A value that rounds to zero reads without a sign. */
    static juce::String valueText (const ParameterSpec& spec, float plainValue);

    /** The plain value a text means, with or without the unit, in any case, with "." or ","
        as the decimal point and "-" or U+2212 as the minus: "-3", "-3 dB", "8,5 m". A bare
        number is in the parameter's own units, so tools that set numbers keep working; for a
        "%" row a number with "%" or above 1 is a percentage ("42 %", "42"), one up to 1 a
        fraction ("0.42"); for a "Hz" row "kHz" or a trailing "k" means kilohertz ("4,5 kHz", "8k"),
        a bare number hertz ("12000"). A text without a number gives the default. */
    static float valueFromText (const ParameterSpec& spec, const juce::String& text);

    /** `state` must have been made from createLayout() and outlive this object. */
    explicit PluginParameters (juce::AudioProcessorValueTreeState& state);

    juce::RangedAudioParameter& operator[] (Param p) const noexcept { return *parameters[indexOf (p)]; }

    /** The plain value (choices as their index), within the row's range; a NaN a host or
        automation sent reads as the row's default. Any thread: one atomic load. */
    float plain (Param p) const noexcept { return valueAt (indexOf (p)); }

    /** Every plain value, indexed like the table. Any thread. */
    std::array<float, kNumParameters> plainValues() const noexcept;

    /** What the parameters say about the room now. Any thread. */
    RoomSettings roomSettings() const noexcept { return RoomSettings::fromParameterValues (plainValues()); }

    /** The values of the rows that shape the room (the others read 0): two readings differ
        exactly when the room needs rebuilding. Any thread. */
    std::array<float, kNumParameters> roomShape() const noexcept;

private:
    float valueAt (std::size_t index) const noexcept;

    std::array<juce::RangedAudioParameter*, kNumParameters> parameters {};
    std::array<std::atomic<float>*, kNumParameters> values {};
};
} // namespace nuvarel
