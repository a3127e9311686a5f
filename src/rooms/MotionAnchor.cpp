/*
 * Keeps, per microphone, the earliest reflections a build placed, with their per-band gains, built
 * lengths and built sample delays, so the renderer can place them again at moved positions.
 * addMicrophone fills one microphone's entry from the engine just built and copies that engine's
 * band setup. gainsAt later joins the stored gains with the air's loss and 1/length spreading at
 * any length. microphonePlacement and sameRoomShape tell which placements and which settings
 * changes the stored data still fits.
 */
#include "MotionAnchor.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
RoomPlacement MotionAnchor::microphonePlacement (const RoomSettings& now, int m) const noexcept
{
    const auto p = placementFor (now, preset);
    if (! pair)
        return p;
    // A pair gives two placements around the built one; m 0 takes the first, and any other m takes
    // the second.
    return pairPlacementsFor (p, settings.micSpacing)[m == 0 ? 0 : 1];
}

bool MotionAnchor::sameRoomShape (const RoomSettings& now) const noexcept
{
    // Everything that shapes the room but the positions must be as built.
    const auto a = now.roomShape();
    const auto b = settings.roomShape();
    // Only rows that shape the room but are not positions are compared, so moving the source or a
    // microphone still counts as the same room.
    for (std::size_t i = 0; i < kNumParameters; ++i)
        if (kParameterTable[i].shapesRoom && ! kParameterTable[i].isPosition && ! (a[i] == b[i]))
            return false;
    return true;
}

void MotionAnchor::gainsAt (int m, std::size_t p, double length, double* bandGains) const noexcept
{
    const auto& gain = microphones[static_cast<std::size_t> (m)].bandGain[p];
    // Spreading is 1/length, floored at 1 cm so a zero length gives 100 and not infinity; a 2 m
    // path gives 0.5.
    const double spreading = 1.0 / std::max (length, 0.01);
    for (std::size_t b = 0; b < 8; ++b)
        bandGains[b] = gain[b] * std::exp (-bands.airPerMetre[b] * length) * spreading;
}

void MotionAnchor::addMicrophone (int m, const brevalo::Engine& engine, const RoomPlacement& micPlacement,
                                  int imageOrder, double amplitudeScale)
{
    auto& mic = microphones[static_cast<std::size_t> (m)];
    // Resetting first means every early return leaves this microphone with no paths.
    mic = {};
    if (engine.ir.empty() || amplitudeScale <= 0.0)
        return;
    const double samplesPerMetre = sampleRate * kSecondsPerMetre;
    // The followed reflections arrive within the window after the first, before the late tail
    // starts to take over and inside the response.
    auto first = EarlyPath::shortest (micPlacement, imageOrder, 1, 1.0e9);
    if (first.empty())
        return;
    double maxLength = first.front().length (micPlacement) + kWindowSeconds / kSecondsPerMetre;
    const double end = static_cast<double> (engine.tailFadeStart > 0 ? engine.tailFadeStart : engine.ir.size());
    // The window is the first length plus 0.08 s × 343 = 27.44 m, capped at the last sample before
    // the tail fade (or the response's end). At 48 kHz with the end at 4800, the cap is 4799 /
    // 139.94 ≈ 34.3 m.
    maxLength = std::min (maxLength, (end - 1.0) / samplesPerMetre);
    mic.paths = EarlyPath::shortest (micPlacement, imageOrder, kMaxPaths, maxLength);

    for (const auto& path : mic.paths)
    {
        std::array<double, 8> gain {};
        for (std::size_t b = 0; b < 8; ++b)
            gain[b] =
                std::pow (engine.bands.reflectionFactor[b], static_cast<double> (path.reflections)) * amplitudeScale;
        mic.bandGain.push_back (gain);
        const double length = path.length (micPlacement);
        mic.builtLength.push_back (length);
        // The build's placement: the nearest sample, halves up.
        mic.builtDelay.push_back (std::floor (length * samplesPerMetre + 0.5) + preDelaySamples);
    }
    // Copied last, because gainsAt reads the air's loss from it; each call overwrites it with the
    // latest engine's setup.
    bands = engine.bands;
}
} // namespace nuvarel
