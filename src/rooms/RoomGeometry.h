#pragma once
// From settings to the room the engine simulates: a preset scaled by "Size" with the
// microphone "Distance" metres down the room, or the expert geometry as given.

#include "RoomPlacement.h"
#include "RoomSettings.h"

#include "brevalo/Room.h"

#include <array>

namespace nuvarel
{
/** The rate rooms are built at before a host has given one. */
inline constexpr double kFallbackSampleRate = 48000.0;

/** The room's extents and the source's and the microphone's positions: the expert
    parameter that sets each, and where the engine's room and a placement hold it. In the
    table's order, so the parameter's index is the field's. */
struct PlacementField
{
    Param parameter;
    double brevalo::Room::*inRoom;
    double RoomPlacement::*inPlacement;
};

inline constexpr std::array<PlacementField, 9> kPlacementFields { {
    { Param::length, &brevalo::Room::length, &RoomPlacement::length },
    { Param::width, &brevalo::Room::width, &RoomPlacement::width },
    { Param::height, &brevalo::Room::height, &RoomPlacement::height },
    { Param::sourceX, &brevalo::Room::sourceX, &RoomPlacement::sourceX },
    { Param::sourceY, &brevalo::Room::sourceY, &RoomPlacement::sourceY },
    { Param::sourceZ, &brevalo::Room::sourceZ, &RoomPlacement::sourceZ },
    { Param::micX, &brevalo::Room::micX, &RoomPlacement::micX },
    { Param::micY, &brevalo::Room::micY, &RoomPlacement::micY },
    { Param::micZ, &brevalo::Room::micZ, &RoomPlacement::micZ },
} };

constexpr bool placementFieldsInTableOrder()
{
    for (std::size_t i = 0; i < kPlacementFields.size(); ++i)
        if (indexOf (kPlacementFields[i].parameter) != i)
            return false;
    return true;
}
static_assert (placementFieldsInTableOrder());

/** The field `p` (one of the nine) sets in a placement. */
constexpr double RoomPlacement::*placementField (Param p) { return kPlacementFields[indexOf (p)].inPlacement; }

/** Where things stand in `room`. */
RoomPlacement placementOf (const brevalo::Room& room) noexcept;

/** `materials`' room (its name and surfaces) with the extents and positions of `placement`,
    at `sampleRate` (48 kHz when the rate is not positive). */
brevalo::Room roomAt (const brevalo::Room& materials, const RoomPlacement& placement, double sampleRate);

/** The room the settings describe at `sampleRate` (48 kHz when the rate is not positive).
    A preset's source and microphone stay at least 0.1 m inside every surface, whatever the
    size; expert positions are taken as given. */
brevalo::Room roomFor (const RoomSettings& settings, double sampleRate);

/** `room`'s extents and positions as the expert fields can hold them, in kPlacementFields'
    order: each held within its parameter's range (a large preset at a large Size may pass the
    extents' limit), the source and the microphone then kept 0.1 m inside the extents. */
std::array<double, kPlacementFields.size()> expertFieldsFor (const brevalo::Room& room) noexcept;

/** The two rooms of a microphone pair: the microphone moved half the spacing to the left and
    to the right, across the line from the microphone to the source (left as the microphone
    faces the source) and turned 30 degrees from square, in the horizontal plane; each kept at
    least 0.1 m inside the walls. */
std::array<brevalo::Room, 2> pairRoomsFor (const brevalo::Room& room, double spacing);
} // namespace nuvarel
