#pragma once
// What a build leaves for the renderer that moves the room's earliest reflections while
// audio plays: which reflections they are, how the build coloured and scaled them, and
// the positions it built them for. The response keeps these reflections where the build
// put them; while a position moves, the renderer adds each one at its moving place and
// takes it away at its built place, so a room at rest plays the response alone.

#include "EarlyPath.h"
#include "ResponseShaper.h"
#include "RoomPlacement.h"
#include "RoomSettings.h"

#include "brevalo/Engine.h"

#include <array>
#include <vector>

namespace nuvarel
{
struct MotionAnchor
{
    /** Reflections followed per microphone: the earliest, the ones whose Doppler shift and
        changing delay a listener hears; the later, diffuse ones stay where they were built. */
    static constexpr int kMaxPaths = 48;
    /** How far after the first reflection the followed ones may arrive. */
    static constexpr double kWindowSeconds = 0.08;
    /** Seconds per metre of path at 343 m/s, as the builds count it. */
    static constexpr double kSecondsPerMetre = 1.0 / 343.0;

    struct Microphone
    {
        std::vector<EarlyPath> paths;
        /** Per path and octave band: (1 - absorption)^reflections times the factor the
            response's level law put on the amplitudes; the air's loss and the spreading
            come with the path's length. */
        std::vector<std::array<double, 8>> bandGain;
        /** Per path: the sample at which the build placed it, pre-delay included. */
        std::vector<double> builtDelay;
        /** Per path: its length at the built positions, metres. */
        std::vector<double> builtLength;
    };

    double sampleRate = 48000.0;
    RoomSettings settings;   // what the build was made from
    RoomPlacement preset;    // where its preset room puts everything, before Size
    RoomPlacement placement; // where the build put the source and the microphone
    std::array<Microphone, 2> microphones;
    int numMicrophones = 1;
    bool pair = false; // two microphones: both hear the mean of the inputs
    /** The Physical level law: the response is kept against a direct sound at 1 m and plays
        times the source-microphone distance, which the renderer follows as the source
        moves; this is that distance where the build placed them. 0: it plays as stored. */
    double levelDistance = 0.0;

    brevalo::Engine::BandSetup bands;
    ResponseShaper::Filters wetFilters;
    double preDelaySamples = 0.0;

    /** The placement of microphone `m` (0 or 1) for `settings`, with this anchor's preset
        and pair spacing. */
    RoomPlacement microphonePlacement (const RoomSettings& now, int m) const noexcept;

    /** True when `now` describes the anchor's room with only the source and microphone
        positions (or Distance) changed: the changes the renderer can follow. */
    bool sameRoomShape (const RoomSettings& now) const noexcept;

    /** The gain of each octave band for microphone `m`'s path `p` at `length` metres. */
    void gainsAt (int m, std::size_t p, double length, double* bandGains) const noexcept;

    /** Adds microphone `m`'s followed reflections, from `engine` just built for
        `placement` (the microphone's own), to this anchor; `amplitudeScale` is the factor
        the response holds on the engine's amplitudes (against 1 m). */
    void addMicrophone (int m, const brevalo::Engine& engine, const RoomPlacement& micPlacement, int imageOrder,
                        double amplitudeScale);
};
} // namespace nuvarel
