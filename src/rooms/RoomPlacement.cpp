#include "RoomPlacement.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
// The microphone never comes closer than this to the front or back wall.
constexpr double kWallClearance = 0.3;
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

bool RoomPlacement::operator== (const RoomPlacement& o) const noexcept
{
    return length == o.length && width == o.width && height == o.height && sourceX == o.sourceX && sourceY == o.sourceY
           && sourceZ == o.sourceZ && micX == o.micX && micY == o.micY && micZ == o.micZ;
}

RoomPlacement placementFor (const RoomSettings& settings, const RoomPlacement& preset) noexcept
{
    if (settings.expertMode)
        return { settings.length,  settings.width, settings.height, settings.sourceX, settings.sourceY,
                 settings.sourceZ, settings.micX,  settings.micY,   settings.micZ };

    auto p = preset;
    p.length *= settings.roomSize;
    p.width *= settings.roomSize;
    p.height *= settings.roomSize;
    // Outside expert mode the microphone sits on the line through the source along the
    // room's length, "distance" metres further, kept off the walls.
    const auto x = p.sourceX + settings.distance;
    p.micX = x < kWallClearance ? kWallClearance : std::min (x, p.length - kWallClearance);
    p.micY = p.sourceY;
    p.micZ = p.sourceZ;

    // Smaller sizes scale the room but not the positions: keep both inside.
    p.sourceX = inside (p.sourceX, p.length);
    p.sourceY = inside (p.sourceY, p.width);
    p.sourceZ = inside (p.sourceZ, p.height);
    p.micX = inside (p.micX, p.length);
    p.micY = inside (p.micY, p.width);
    p.micZ = inside (p.micZ, p.height);
    return p;
}

std::array<RoomPlacement, 2> pairPlacementsFor (const RoomPlacement& placement, double spacing) noexcept
{
    // Facing the source; with the source straight above or on the microphone, facing +x.
    auto fx = placement.sourceX - placement.micX;
    auto fy = placement.sourceY - placement.micY;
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
    std::array<RoomPlacement, 2> pair { placement, placement };
    // A wide pair near a wall would put a microphone through it: each stays inside.
    pair[0].micX = inside (placement.micX + half * leftX, placement.length);
    pair[0].micY = inside (placement.micY + half * leftY, placement.width);
    pair[1].micX = inside (placement.micX - half * leftX, placement.length);
    pair[1].micY = inside (placement.micY - half * leftY, placement.width);
    return pair;
}
} // namespace nuvarel
