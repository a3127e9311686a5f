#pragma once
// The ten preset rooms behind the "presetIndex" choices. Plain C++ so that the
// engine's tests and benchmarks can build the same rooms the plug-in does.

#include "brevalo/Room.h"
#include <array>
#include <string>

namespace nuvarel
{
inline constexpr int kNumPresets = 10;

/** Preset keys in the order of the "presetIndex" choices. */
extern const std::array<const char*, kNumPresets> kPresetKeys;
/** Display names, same order. */
extern const std::array<const char*, kNumPresets> kPresetDisplayNames;

/** The preset's room (name, extents, materials, source). The microphone and the sample
    rate are left at the Room defaults: the caller always sets them. An unknown key
    gives a default Room. */
brevalo::Room presetRoom (const std::string& key);
} // namespace nuvarel
