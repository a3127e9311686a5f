#pragma once
// One room's impulse response with the figures shown beside it.

#include "MotionAnchor.h"
#include "ResponseLevel.h"
#include "RoomAcoustics.h"
#include "RoomSettings.h"

#include "brevalo/Materials.h"
#include "brevalo/Room.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace nuvarel
{
/** Points in ResponseFigures::decayDb: enough for a window-sized plot, few enough to copy
    with the other figures at every refresh. */
inline constexpr std::size_t kDecayCurvePoints = 256;

/** The floor of the decay curve in dB: the energy that remains below it is shown at it. */
inline constexpr float kDecayFloorDb = -100.0f;

/** A decay curve with nothing in it: every point at the floor. */
constexpr std::array<float, kDecayCurvePoints> silentDecayCurve()
{
    std::array<float, kDecayCurvePoints> curve {};
    for (std::size_t i = 0; i < kDecayCurvePoints; ++i)
        curve[i] = kDecayFloorDb;
    return curve;
}

/** What the window and the tools report about a response. Plain values only (no heap), so
    one unit copies and compares as bytes. */
struct ResponseFigures
{
    double lengthSeconds = 0.0;
    double t60Seconds = 0.0; // mean of the eight bands
    std::array<double, brevalo::kOctaveBands.size()> bandRt60 {};
    // The energy decay (Schroeder backward integration) in dB relative to the total energy:
    // point k is the energy still to come at k / (kDecayCurvePoints - 1) of lengthSeconds,
    // so the first point is 0 dB. All at the floor when there is no response.
    std::array<float, kDecayCurvePoints> decayDb = silentDecayCurve();
    // Measured on the response after it is playing (they take longer than the build); not
    // measured until then.
    RoomAcoustics::Figures acoustics = RoomAcoustics::none();
    // The wet path's gain the Response Level law gave against the room's true level at the
    // microphone (ResponseLevel::gainDb), and the law (0 Peak, 1 Physical, 2 Matched); eight
    // bytes each, so the figures hold no padding between them.
    double wetGainDb = 0.0;
    std::int64_t responseLevel = 0;
};

/** Whether two sets of figures hold the same numbers, a NaN (a figure not measured) equal
    to a NaN in the same place. Member by member: the structs' padding may differ. */
bool sameFigures (const ResponseFigures& a, const ResponseFigures& b) noexcept;

/** The figures a build gives a response: the room's length (`roomLength` samples, the
    pre-delay not counted), the room's own band and mean T60 (Eyring: Damping shapes the
    response, not the displayed time), the energy decay of `samples` and the level law's gain.
    The acoustics are measured later. */
ResponseFigures figuresFor (const brevalo::Room& room, std::size_t roomLength, const std::vector<float>& samples,
                            const ResponseLevel& level);

/** The energy decay curve of `samples` sampled at kDecayCurvePoints evenly spaced instants
    from the first to the last sample. */
std::array<float, kDecayCurvePoints> energyDecayCurve (const std::vector<float>& samples);

struct RoomResponse
{
    brevalo::Room room;
    int imageOrder = 0;
    int filterMode = 0;
    double damping = 1.0;
    std::vector<float> samples;      // the microphone, or the left of a pair; empty when nothing arrives
    std::vector<float> rightSamples; // the right microphone of a pair; empty without one
    // The Binaural listener: the dry signal at the ears, through the head's responses for
    // the source's direction; empty for a microphone (the dry signal is the input).
    std::vector<float> dryLeft, dryRight;
    ResponseFigures figures;
    /** How loud the response plays against the dry signal (Response Level). */
    ResponseLevel level;
    /** The reflections a moving source or microphone carries with it, and how the build
        made them; null when nothing arrives. */
    std::shared_ptr<const MotionAnchor> motion;
};

/** Builds the response the settings describe at `sampleRate`: the room, its late tail, a
    microphone pair, the wet filters and the pre-delay, at the level the settings' law
    gives (Peak: each microphone's response peak-normalised to 1 before the filters). May take a while for large rooms: never call it
    on the audio thread. Throws std::bad_alloc when memory runs out. */
RoomResponse buildRoomResponse (const RoomSettings& settings, double sampleRate);
} // namespace nuvarel
