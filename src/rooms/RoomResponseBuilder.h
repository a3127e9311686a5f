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
    its knobs turn): each microphone's engine keeps its buffers and its late tail's filtered
    noise, so a rebuild works in memory already faulted in and mixes the noise again
    instead of filtering it anew. A dense room holds tens of megabytes for that (the
    Warehouse with its tail and the pair some 170 MB at 48 kHz), so its caller gives them
    back with rest() once the rooms stop changing. The responses are the same as a fresh
    builder's, bit for bit. One thread at a time. */
class RoomResponseBuilder
{
public:
    /** As buildRoomResponse. */
    RoomResponse build (const RoomSettings& settings, double sampleRate);

    /** The rooms have rested: gives back all the engines' memory, the tails' noise included
        (up to FilteredTailNoise's 96 MB per microphone). */
    void rest();

    /** Whether the engines keep their memory and noise from one build to the next (they do
        unless told otherwise); without, every build starts from nothing, as a first build
        does (a benchmark's figure for comparison). */
    void keepBetweenBuilds (bool keep) noexcept { keeping = keep; }

private:
    /** Gives back the memory of the engines from `used` on. */
    void trim (int used);

    std::array<brevalo::Engine, 2> engines; // the microphone, or the left and right of a pair
    std::optional<PinkLoudness> loudness;   // the Matched law's weighting at the last rate it served
    bool keeping = true;
};
} // namespace nuvarel
