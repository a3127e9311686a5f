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

    /** `state` must have been made from createLayout() and outlive this object. */
    explicit PluginParameters (juce::AudioProcessorValueTreeState& state);

    juce::RangedAudioParameter& operator[] (Param p) const noexcept { return *parameters[indexOf (p)]; }

    /** The plain value (choices as their index). Any thread: one atomic load. */
    float plain (Param p) const noexcept { return values[indexOf (p)]->load (std::memory_order_relaxed); }

    /** Every plain value, indexed like the table. Any thread. */
    std::array<float, kNumParameters> plainValues() const noexcept;

    /** What the parameters say about the room now. Any thread. */
    RoomSettings roomSettings() const noexcept { return RoomSettings::fromParameterValues (plainValues()); }

    /** The values of the rows that shape the room (the others read 0): two readings differ
        exactly when the room needs rebuilding. Any thread. */
    std::array<float, kNumParameters> roomShape() const noexcept;

private:
    std::array<juce::RangedAudioParameter*, kNumParameters> parameters {};
    std::array<std::atomic<float>*, kNumParameters> values {};
};
} // namespace nuvarel
