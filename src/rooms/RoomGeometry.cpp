#include "RoomGeometry.h"
#include "RoomPresets.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
// The microphone never comes closer than this to the front or back wall.
constexpr double kWallClearance = 0.3;
constexpr double kFallbackSampleRate = 48000.0;
// A preset's source and microphone never come closer than this to any surface.
constexpr double kSurfaceClearance = 0.1;

double inside (double position, double extent)
{
    // A room smaller than twice the clearance keeps its positions in the middle.
    if (extent <= 2.0 * kSurfaceClearance)
        return 0.5 * extent;
    return std::clamp (position, kSurfaceClearance, extent - kSurfaceClearance);
}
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

        // Smaller sizes scale the room but not the positions: keep both inside.
        room.sourceX = inside (room.sourceX, room.length);
        room.sourceY = inside (room.sourceY, room.width);
        room.sourceZ = inside (room.sourceZ, room.height);
        room.micX = inside (room.micX, room.length);
        room.micY = inside (room.micY, room.width);
        room.micZ = inside (room.micZ, room.height);
    }

    room.sampleRate = sampleRate > 0.0 ? sampleRate : kFallbackSampleRate;
    return room;
}

std::array<brevalo::Room, 2> pairRoomsFor (const brevalo::Room& room, double spacing)
{
    // Facing the source; with the source straight above or on the microphone, facing +x.
    auto fx = room.sourceX - room.micX;
    auto fy = room.sourceY - room.micY;
    const auto norm = std::hypot (fx, fy);
    if (norm < 1e-9)
    {
        fx = 1.0;
        fy = 0.0;
    }
    else
    {
        fx /= norm;
        fy /= norm;
    }
    // Left of the facing direction is a quarter turn counter-clockwise. The pair is then turned
    // a further 30 degrees: square to the line, a pair in front of a source on the room's
    // centre line hears two mirror-image rooms, identical reflection for reflection, where a
    // real pair hears the room's irregularities. Turned, each microphone hears its own room
    // (interaural cross-correlation in Concert Hall: 0.97 square, 0.53 turned, 0-80 ms).
    constexpr double kTurn = 30.0 * 3.14159265358979323846 / 180.0;
    const auto squareX = -fy, squareY = fx;
    const auto leftX = squareX * std::cos (kTurn) - squareY * std::sin (kTurn);
    const auto leftY = squareX * std::sin (kTurn) + squareY * std::cos (kTurn);
    const auto half = 0.5 * spacing;
    std::array<brevalo::Room, 2> pair { room, room };
    // A wide pair near a wall would put a microphone through it: each stays inside.
    pair[0].micX = inside (room.micX + half * leftX, room.length);
    pair[0].micY = inside (room.micY + half * leftY, room.width);
    pair[1].micX = inside (room.micX - half * leftX, room.length);
    pair[1].micY = inside (room.micY - half * leftY, room.width);
    return pair;
}
} // namespace nuvarel
