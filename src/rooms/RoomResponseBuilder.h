#pragma once
// Builds rooms one after another, keeping the engines' working memory between builds.

#include "PinkLoudness.h"
#include "RoomResponse.h"
#include "RoomSettings.h"

#include "brevalo/Engine.h"

#include <array>
#include <cstddef>
#include <optional>

namespace nuvarel
{
/** What buildRoomResponse does, for a caller that builds again and again (the plug-in, as
    its knobs turn): each microphone's engine keeps its buffers, so a rebuild works in
    memory already faulted in. A room whose buffers pass kKeptBytesPerMicrophone (a response
    of some eight seconds at 48 kHz with its reflections) gives them back after its build:
    a long room's build takes long anyway, and an idle plug-in should not hold tens of
    megabytes. The responses are the
    same as a fresh builder's. One thread at a time. */
class RoomResponseBuilder
{
public:
    static constexpr std::size_t kKeptBytesPerMicrophone = std::size_t { 4 } << 20;

    /** As buildRoomResponse. */
    RoomResponse build (const RoomSettings& settings, double sampleRate);

private:
    /** Gives back the memory of the engines from `used` on, and of any holding more than
        kKeptBytesPerMicrophone. */
    void trim (int used);

    std::array<brevalo::Engine, 2> engines; // the microphone, or the left and right of a pair
    std::optional<PinkLoudness> loudness;   // the Matched law's weighting at the last rate it served
};
} // namespace nuvarel
