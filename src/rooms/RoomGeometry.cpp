#include "RoomGeometry.h"
#include "RoomPlacement.h"
#include "RoomPresets.h"

namespace nuvarel
{
namespace
{
constexpr double kFallbackSampleRate = 48000.0;

void place (brevalo::Room& room, const RoomPlacement& p)
{
    room.length = p.length;
    room.width = p.width;
    room.height = p.height;
    room.sourceX = p.sourceX;
    room.sourceY = p.sourceY;
    room.sourceZ = p.sourceZ;
    room.micX = p.micX;
    room.micY = p.micY;
    room.micZ = p.micZ;
}

RoomPlacement placementOf (const brevalo::Room& room)
{
    return { room.length,  room.width, room.height, room.sourceX, room.sourceY,
             room.sourceZ, room.micX,  room.micY,   room.micZ };
}
} // namespace

brevalo::Room roomFor (const RoomSettings& settings, double sampleRate)
{
    auto room = presetRoom (settings.presetIndex);
    place (room, placementFor (settings, placementOf (room)));
    room.sampleRate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    return room;
}

std::array<brevalo::Room, 2> pairRoomsFor (const brevalo::Room& room, double spacing)
{
    const auto placements = pairPlacementsFor (placementOf (room), spacing);
    std::array<brevalo::Room, 2> pair { room, room };
    place (pair[0], placements[0]);
    place (pair[1], placements[1]);
    return pair;
}
} // namespace nuvarel
