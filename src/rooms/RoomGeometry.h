#pragma once
// From settings to the room the engine simulates: a preset scaled by "Size" with the
// microphone "Distance" metres down the room, or the expert geometry as given.

#include "RoomSettings.h"

#include "brevalo/Room.h"

namespace nuvarel
{
/** The room the settings describe at `sampleRate` (48 kHz when the rate is not positive). */
brevalo::Room roomFor (const RoomSettings& settings, double sampleRate);
} // namespace nuvarel
