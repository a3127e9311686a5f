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

#include "brevalo/Engine.h"

#include <array>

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

    /** The law's factors for `microphones` (1 or 2) engines just built, peak-normalised, none
        of them empty. `loudness`, at the engines' rate, is needed for Matched alone. */
    static ResponseLevel of (ResponseLevelLaw law, const std::array<const brevalo::Engine*, 2>& engines,
                             int microphones, double directDistance, const PinkLoudness* loudness);
};
} // namespace nuvarel
