#pragma once
// Where things stand in the room: the extents and the source's and the microphone's
// positions, without the materials. Plain values, so the audio thread can follow a moving
// source or microphone with the same rules the builds use, without touching a string.

#include "RoomSettings.h"

#include <array>

namespace nuvarel
{
struct RoomPlacement
{
    double length = 10.0, width = 8.0, height = 4.0;
    double sourceX = 3.0, sourceY = 4.0, sourceZ = 1.5;
    double micX = 7.0, micY = 4.0, micZ = 1.2;

    bool operator== (const RoomPlacement& other) const noexcept;
    bool operator!= (const RoomPlacement& other) const noexcept { return ! (*this == other); }
};

/** The placement the settings describe: `preset` (the placement of the settings' preset room)
    scaled by Size with the microphone Distance metres down the room, or the expert
    geometry as given. A preset's source and microphone stay at least 0.1 m inside every
    surface, whatever the size. */
RoomPlacement placementFor (const RoomSettings& settings, const RoomPlacement& preset) noexcept;

/** The two microphones of a pair: moved half the spacing to the left and to the right,
    across the line from the microphone to the source (left as the microphone faces the
    source) and turned 30 degrees from square, in the horizontal plane; each kept at least
    0.1 m inside the walls. */
std::array<RoomPlacement, 2> pairPlacementsFor (const RoomPlacement& placement, double spacing) noexcept;
} // namespace nuvarel
