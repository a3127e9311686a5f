/*
 * Builds the engine room for a preset from a fixed table, whose rows run in the order of
 * kPresetKeys and kPresetDisplayNames. presetRoom(key) finds the key by a linear search and copies
 * that row. presetRoom(index) clamps the index and then looks it up by key.
 */
#include "RoomPresets.h"

namespace nuvarel
{
namespace
{
// One preset: extents, then the material keys of the floor, ceiling, front, back, left and right
// surfaces, then the source's x, y and z, matching the initializers' order.
struct PresetRow
{
    double length, width, height;
    const char* floor;
    const char* ceiling;
    const char* front;
    const char* back;
    const char* left;
    const char* right;
    double sourceX, sourceY, sourceZ;
};

// Same order as kPresetKeys.
const PresetRow kPresetRows[kNumPresets] = {
    { 8.0, 6.0, 3.5, "parquet", "acoustic_panel", "acoustic_panel", "acoustic_panel", "plaster", "curtain_heavy", 2.0,
      3.0, 1.5 },
    { 6.0, 5.0, 3.0, "carpet", "acoustic_foam", "acoustic_panel", "acoustic_panel", "bass_trap", "diffuser", 1.5, 2.5,
      1.2 },
    { 30.0, 20.0, 12.0, "wood", "plaster", "wood", "wood", "brick", "glass", 5.0, 10.0, 1.5 },
    { 60.0, 15.0, 20.0, "stone", "stone", "stone", "stone", "stone", "glass", 8.0, 7.5, 1.5 },
    { 3.0, 2.5, 2.4, "marble", "plaster", "marble", "marble", "marble", "glass", 1.0, 1.2, 1.5 },
    { 7.0, 5.0, 2.8, "wood", "plaster", "plaster", "curtain", "brick", "glass", 2.0, 2.5, 1.5 },
    { 40.0, 25.0, 2.5, "concrete", "concrete", "concrete", "concrete", "concrete", "metal", 10.0, 12.0, 1.2 },
    { 25.0, 18.0, 10.0, "carpet", "plaster", "curtain_heavy", "curtain_heavy", "wood", "seats_upholstered", 3.0, 9.0,
      1.5 },
    { 30.0, 10.0, 12.0, "stone", "wood", "stone", "stone", "stone", "glass", 5.0, 5.0, 1.5 },
    { 50.0, 30.0, 8.0, "concrete", "metal", "concrete", "metal", "concrete", "concrete", 10.0, 15.0, 1.5 },
};
} // namespace

brevalo::Room presetRoom (const std::string& key)
{
    // An unknown key matches no row, so a default-constructed Room comes back.
    brevalo::Room room;
    for (int i = 0; i < kNumPresets; ++i)
    {
        if (key != kPresetKeys[static_cast<std::size_t> (i)])
            continue;

        const auto& p = kPresetRows[i];
        // The display name is taken at the same index as the key.
        room.name = kPresetDisplayNames[static_cast<std::size_t> (i)];
        room.length = p.length;
        room.width = p.width;
        room.height = p.height;
        room.floor = p.floor;
        room.ceiling = p.ceiling;
        room.front = p.front;
        room.back = p.back;
        room.left = p.left;
        room.right = p.right;
        // Only the source is set here; the microphone keeps the Room's defaults until a placement
        // moves it.
        room.sourceX = p.sourceX;
        room.sourceY = p.sourceY;
        room.sourceZ = p.sourceZ;
        // The first match wins.
        break;
    }
    return room;
}

brevalo::Room presetRoom (int index)
{
    // -3 becomes 0, and kNumPresets or more becomes the last preset.
    const auto clamped = index < 0 ? 0 : (index >= kNumPresets ? kNumPresets - 1 : index);
    return presetRoom (kPresetKeys[static_cast<std::size_t> (clamped)]);
}
} // namespace nuvarel
