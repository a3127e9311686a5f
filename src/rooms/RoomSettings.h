#pragma once
// What the parameters say about the room: a plain value the plug-in copies its parameters
// into before a build, and the tools fill from the command line.

#include "ParameterTable.h"

#include <array>

namespace nuvarel
{
struct RoomSettings
{
    int presetIndex = 0;
    double roomSize = 1.0;
    double distance = 8.0;
    double damping = 1.0;
    int imageOrder = 8;
    int filterMode = 0; // 0 "Stage", 1 "Backstage"
    bool expertMode = false;
    // The expert geometry, used only with expertMode on.
    double length = 10.0, width = 8.0, height = 4.0;
    double sourceX = 3.0, sourceY = 4.0, sourceZ = 1.5;
    double micX = 7.0, micY = 4.0, micZ = 1.2;
    // Sound of the response; each default leaves it as the room alone gives it.
    bool lateTail = false;   // a diffuse tail where the image sources thin out
    bool micPair = false;    // two omni microphones across the source-microphone axis
    double micSpacing = 0.6; // metres between the pair
    double preDelayMs = 0.0;
    double lowCutHz = 20.0;     // 20 Hz: off
    double highCutHz = 20000.0; // 20 kHz: off
    int responseLevel = 0;      // 0 "Peak", 1 "Physical", 2 "Matched" (ResponseLevel)
    int listener = 0;           // 0 "Microphone" (or the pair), 1 "Binaural": a head where the microphone is
    double headYaw = 0.0;       // degrees, positive to the left; at 0 the head faces the wall at x = 0

    /** From plain parameter values indexed like the parameter table. Out-of-range values
        are clamped to their rows' ranges and a NaN is its row's default, so a damaged value
        never reaches the engine. */
    static RoomSettings fromParameterValues (const std::array<float, kNumParameters>& values);

    /** The values these settings hold on the rows that shape the room, indexed like the
        table (the others 0): roomShapeOf() of the values they were read from, at the
        settings' own precision. Rooms compare by the table's columns, not by a list of
        fields. */
    std::array<double, kNumParameters> roomShape() const noexcept;
};
} // namespace nuvarel
