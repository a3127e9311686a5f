#pragma once
// How loud the room plays against the dry signal. The engine gives every reflection its
// amplitude against a direct sound at 1 m; each law sets the factor on those amplitudes:
//   Peak: each microphone's response peaks at 1, whatever the room (the first rule, the default).
//   Physical: the dry signal is the direct sound at the microphone and every reflection keeps
//     its level against it: the amplitudes times the source-microphone distance. The response
//     is kept against 1 m and the distance applied while it plays, so a source that moves
//     changes the balance as it goes and the rebuild where it rests changes nothing.
//   Matched: the wet path's loudness of pink noise equals the input's (PinkLoudness).
// The wet filters and the pre-delay come after: a low cut thins a matched room as it would any.

#include "PinkLoudness.h"
#include "RoomPlacement.h"

#include <array>
#include <optional>
#include <vector>

namespace nuvarel
{
enum class ResponseLevelLaw
{
    peak,
    physical,
    matched
};

struct ResponseLevel
{
    ResponseLevelLaw law = ResponseLevelLaw::peak;
    /** Per microphone: the factor on its engine's peak-normalised response. 1 for Peak. */
    std::array<double, 2> factor { 1.0, 1.0 };
    /** Per microphone: the factor on the engine's amplitudes (against 1 m) the stored response holds. */
    std::array<double, 2> amplitudeScale { 0.0, 0.0 };
    /** Physical: the distance the response plays times (the source-microphone distance); 0:
        the response plays as stored. */
    double playbackDistance = 0.0;
    /** The wet path's gain against the room's true level at the microphone (0 dB is
        Physical), dB; for a pair, its left microphone's. */
    double gainDb = 0.0;

    /** The law a Response Level choice names; an unknown one is Peak. */
    static ResponseLevelLaw lawOf (int choice) noexcept;

    /** Physical's reference: the distance from the source to the microphone (a pair's
        centre), never under 1 cm, the spreading's own floor. */
    static double directDistance (const RoomPlacement& placement) noexcept;

    /** Where the Physical law puts the distance: on the wet signal while it plays (a
        microphone, whose moving reflections carry the distance as they go), or into the
        response itself (a head, rebuilt as it moves). */
    enum class Distance
    {
        whilePlaying,
        inResponse
    };

    /** The law's factors for `count` (1 or 2) responses just built, none empty, each
        peak-normalised: `peakScale` took the engine's amplitudes (against 1 m) to a peak of 1
        (a head's ears share their mono response's). `loudness`, at the responses' rate, is
        needed for Matched alone (weighting() gives it). */
    static ResponseLevel of (ResponseLevelLaw law, const std::array<const std::vector<double>*, 2>& responses,
                             const std::array<double, 2>& peakScale, int count, double directDistance,
                             const PinkLoudness* loudness, Distance distance = Distance::whilePlaying);

    /** The Matched law's weighting at `sampleRate`, kept in `cache` from one build to the next
        (it depends on the rate alone); null under the other laws. */
    static const PinkLoudness* weighting (ResponseLevelLaw law, double sampleRate, std::optional<PinkLoudness>& cache);
};
} // namespace nuvarel
