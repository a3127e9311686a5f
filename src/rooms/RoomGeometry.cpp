/*
 * Copies the extents and positions between the engine's room and a RoomPlacement through the
 * kPlacementFields member-pointer table, so each conversion moves the same nine fields. roomAt
 * lays a placement over a room's materials and sets the rate. roomFor places a preset through
 * placementFor, and pairRoomsFor builds the two microphone rooms from pairPlacementsFor.
 */
#include "RoomGeometry.h"
#include "RoomPresets.h"

#include <algorithm>

namespace nuvarel
{
RoomPlacement placementOf (const brevalo::Room& room) noexcept
{
    RoomPlacement p;
    for (const auto& f : kPlacementFields)
        p.*f.inPlacement = room.*f.inRoom;
    return p;
}

brevalo::Room roomAt (const brevalo::Room& materials, const RoomPlacement& p, double sampleRate)
{
    auto room = materials;
    for (const auto& f : kPlacementFields)
        room.*f.inRoom = p.*f.inPlacement;
    // A rate that is zero, negative or NaN falls back to 48 kHz.
    room.sampleRate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    return room;
}

brevalo::Room roomFor (const RoomSettings& settings, double sampleRate)
{
    const auto preset = presetRoom (settings.presetIndex);
    // The preset's own, unscaled placement is what placementFor scales by Size.
    return roomAt (preset, placementFor (settings, placementOf (preset)), sampleRate);
}

std::array<double, kPlacementFields.size()> expertFieldsFor (const brevalo::Room& room) noexcept
{
    // Positions (indices 3 to 8) are capped 0.1 m below the extent that (i - 3) % 3 picks: micZ at
    // index 8 is capped by the height at index 2, which has already been clamped.
    std::array<double, kPlacementFields.size()> values {};
    for (std::size_t i = 0; i < kPlacementFields.size(); ++i)
    {
        const auto& spec = specOf (kPlacementFields[i].parameter);
        values[i] = std::clamp (room.*kPlacementFields[i].inRoom, static_cast<double> (spec.minimum),
                                static_cast<double> (spec.maximum));
    }
    // The first three are the extents; the source's and the microphone's x, y, z follow.
    for (std::size_t i = 3; i < values.size(); ++i)
        values[i] = std::min (values[i], values[(i - 3) % 3] - 0.1);
    return values;
}

std::array<brevalo::Room, 2> pairRoomsFor (const brevalo::Room& room, double spacing)
{
    const auto placements = pairPlacementsFor (placementOf (room), spacing);
    // Both rooms keep the input's materials and rate; only the microphone's x and y differ.
    return { roomAt (room, placements[0], room.sampleRate), roomAt (room, placements[1], room.sampleRate) };
}
} // namespace nuvarel
