#include "RoomGeometry.h"
#include "RoomPresets.h"

#include <algorithm>

namespace nuvarel
{
namespace
{
// The microphone never comes closer than this to the front or back wall.
constexpr double kWallClearance = 0.3;
constexpr double kFallbackSampleRate = 48000.0;
} // namespace

brevalo::Room roomFor (const RoomSettings& settings, double sampleRate)
{
    auto room = presetRoom (settings.presetIndex);
    room.length *= settings.roomSize;
    room.width *= settings.roomSize;
    room.height *= settings.roomSize;

    if (settings.expertMode)
    {
        room.length = settings.length;
        room.width = settings.width;
        room.height = settings.height;
        room.sourceX = settings.sourceX;
        room.sourceY = settings.sourceY;
        room.sourceZ = settings.sourceZ;
        room.micX = settings.micX;
        room.micY = settings.micY;
        room.micZ = settings.micZ;
    }
    else
    {
        // Outside expert mode the microphone sits on the line through the source along
        // the room's length, "distance" metres further, kept off the walls.
        const auto x = room.sourceX + settings.distance;
        room.micX = x < kWallClearance ? kWallClearance : std::min (x, room.length - kWallClearance);
        room.micY = room.sourceY;
        room.micZ = room.sourceZ;
    }

    room.sampleRate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    return room;
}
} // namespace nuvarel
