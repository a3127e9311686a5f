#pragma once
// The room's earliest reflections one by one, with where each comes from.

#include "brevalo/Room.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nuvarel
{
/** One image source as the engine renders it, and its direction from the microphone. */
struct DirectedReflection
{
    std::size_t arrival = 0;             // sample, rounded as the engine rounds it
    double distance = 0.0;               // metres
    std::uint16_t count = 0;             // reflections on the way, as the engine counts them
    double dx = 0.0, dy = 0.0, dz = 0.0; // from the microphone to the image, room frame
};

/** The images of order up to `maxOrder` landing before sample `end`, as the engine's
    enumeration finds them (the direct sound and images closer than 1 cm left out, the
    distance summed in the engine's order so each lands on the engine's sample), sorted by
    arrival. */
std::vector<DirectedReflection> earlyImageSources (const brevalo::Room& room, int maxOrder, std::size_t end);
} // namespace nuvarel
