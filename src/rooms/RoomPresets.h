#pragma once
// The ten preset rooms behind the "presetIndex" choices. Plain C++ so that the engine's
// tests, the benchmark and the command-line tools build the same rooms the plug-in does.

#include "brevalo/Room.h"

#include <array>
#include <string>

namespace nuvarel
{
inline constexpr int kNumPresets = 10;

/** Preset keys in the order of the "presetIndex" choices. */
inline constexpr std::array<const char*, kNumPresets> kPresetKeys {
    "studio_a",    "control_room",   "concert_hall", "cathedral", "bathroom",
    "living_room", "parking_garage", "theater",      "church",    "warehouse",
};

/** Display names, same order. */
inline constexpr std::array<const char*, kNumPresets> kPresetDisplayNames {
    "Studio A",    "Control Room",   "Concert Hall", "Cathedral", "Bathroom",
    "Living Room", "Parking Garage", "Theater",      "Church",    "Warehouse",
};

/** The preset's room (name, extents, materials, source). The microphone and the sample
    rate are left at the Room defaults: the caller always sets them. An unknown key
    gives a default Room. */
brevalo::Room presetRoom (const std::string& key);

/** The same by index; an index out of range is clamped to the nearest preset. */
brevalo::Room presetRoom (int index);
} // namespace nuvarel
