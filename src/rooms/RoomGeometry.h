#pragma once
// From settings to the room the engine simulates: a preset scaled by "Size" with the
// microphone "Distance" metres down the room, or the expert geometry as given.

#include "RoomSettings.h"

#include "brevalo/Room.h"

#include <array>
#include <utility>

namespace nuvarel
{
/** The room's extents and the source's and the microphone's positions, each with the
    expert parameter that sets it. */
inline constexpr std::array<std::pair<Param, double brevalo::Room::*>, 9> kPlacementFields { {
    { Param::length, &brevalo::Room::length },
    { Param::width, &brevalo::Room::width },
    { Param::height, &brevalo::Room::height },
    { Param::sourceX, &brevalo::Room::sourceX },
    { Param::sourceY, &brevalo::Room::sourceY },
    { Param::sourceZ, &brevalo::Room::sourceZ },
    { Param::micX, &brevalo::Room::micX },
    { Param::micY, &brevalo::Room::micY },
    { Param::micZ, &brevalo::Room::micZ },
} };

/** The room the settings describe at `sampleRate` (48 kHz when the rate is not positive).
    A preset's source and microphone stay at least 0.1 m inside every surface, whatever the
    size; expert positions are taken as given. */
brevalo::Room roomFor (const RoomSettings& settings, double sampleRate);

/** The two rooms of a microphone pair: the microphone moved half the spacing to the left and
    to the right, across the line from the microphone to the source (left as the microphone
    faces the source) and turned 30 degrees from square, in the horizontal plane; each kept at
    least 0.1 m inside the walls. */
std::array<brevalo::Room, 2> pairRoomsFor (const brevalo::Room& room, double spacing);
} // namespace nuvarel
