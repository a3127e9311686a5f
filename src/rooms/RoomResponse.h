#pragma once
// One room's impulse response with the figures shown beside it.

#include "RoomSettings.h"

#include "brevalo/Materials.h"
#include "brevalo/Room.h"

#include <array>
#include <vector>

namespace nuvarel
{
/** What the window and the tools report about a response. */
struct ResponseFigures
{
    double lengthSeconds = 0.0;
    double t60Seconds = 0.0; // mean of the eight bands
    std::array<double, brevalo::kOctaveBands.size()> bandRt60 {};
};

struct RoomResponse
{
    brevalo::Room room;
    int imageOrder = 0;
    int filterMode = 0;
    double damping = 1.0;
    std::vector<float> samples; // peak-normalised; empty when the room yielded nothing
    ResponseFigures figures;
};

/** Builds the response the settings describe at `sampleRate`. May take a while for large
    rooms: never call it on the audio thread. Throws std::bad_alloc when memory runs out. */
RoomResponse buildRoomResponse (const RoomSettings& settings, double sampleRate);
} // namespace nuvarel
