/*
 * Checks the preset table. Keys and display names must line up index by index, and presets must
 * set only room and source fields. Studio A's size, materials and source position must match
 * exactly, and a key not in the table must yield the default room.
 */
#include "RoomPresets.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
TEST (RoomPresets, KeysAndNamesLineUp)
{
    EXPECT_STREQ (nuvarel::kPresetKeys[0], "studio_a");
    EXPECT_STREQ (nuvarel::kPresetKeys[9], "warehouse");
    // kPresetKeys[i] must give a room whose name is kPresetDisplayNames[i], so the two arrays
    // share their order.
    for (int i = 0; i < nuvarel::kNumPresets; ++i)
    {
        const auto room = nuvarel::presetRoom (nuvarel::kPresetKeys[static_cast<std::size_t> (i)]);
        EXPECT_EQ (room.name, nuvarel::kPresetDisplayNames[static_cast<std::size_t> (i)]);
        // Presets place only the source; the microphone and rate stay for the caller.
        const brevalo::Room defaults;
        EXPECT_EQ (room.micX, defaults.micX);
        EXPECT_EQ (room.sampleRate, defaults.sampleRate);
    }
}

TEST (RoomPresets, StudioA)
{
    const auto room = nuvarel::presetRoom ("studio_a");
    EXPECT_EQ (room.name, "Studio A");
    EXPECT_EQ (room.length, 8.0);
    EXPECT_EQ (room.width, 6.0);
    EXPECT_EQ (room.height, 3.5);
    EXPECT_EQ (room.floor, "parquet");
    EXPECT_EQ (room.ceiling, "acoustic_panel");
    EXPECT_EQ (room.front, "acoustic_panel");
    EXPECT_EQ (room.back, "acoustic_panel");
    EXPECT_EQ (room.left, "plaster");
    EXPECT_EQ (room.right, "curtain_heavy");
    EXPECT_EQ (room.sourceX, 2.0);
    EXPECT_EQ (room.sourceY, 3.0);
    EXPECT_EQ (room.sourceZ, 1.5);
}

TEST (RoomPresets, UnknownKeyGivesDefaultRoom)
{
    // Lookup is by key only, so a display name misses and returns the default Untitled room, 10 m
    // long with a wood floor.
    const auto room = nuvarel::presetRoom ("Studio A"); // a display name is not a key
    EXPECT_EQ (room.name, "Untitled");
    EXPECT_EQ (room.length, 10.0);
    EXPECT_EQ (room.floor, "wood");
}
} // namespace
