#pragma once
// Rooms as the plug-in builds them outside expert mode: a preset scaled by the room
// size, the microphone `distance` metres further along x than the source, held 0.3 m
// inside the walls, at the source's height and width position.

#include "RoomPresets.h"
#include <algorithm>
#include <string>

inline brevalo::Room presetRoomAt (const std::string& key, double roomSize, double distance, double sampleRate)
{
    auto room = nuvarel::presetRoom (key);
    room.length *= roomSize;
    room.width *= roomSize;
    room.height *= roomSize;
    const double x = room.sourceX + distance;
    room.micX = x < 0.3 ? 0.3 : std::min (x, room.length - 0.3);
    room.micY = room.sourceY;
    room.micZ = room.sourceZ;
    room.sampleRate = sampleRate;
    return room;
}

/** The parking garage's surfaces in a 60 m cube with the expert panel's default source
    and microphone: hard enough to need the full twenty seconds. */
inline brevalo::Room expertCube (double sampleRate)
{
    auto room = nuvarel::presetRoom ("parking_garage");
    room.length = room.width = room.height = 60.0;
    room.sourceX = 3.0;
    room.sourceY = 4.0;
    room.sourceZ = 1.5;
    room.micX = 7.0;
    room.micY = 4.0;
    room.micZ = 1.2;
    room.sampleRate = sampleRate;
    return room;
}
