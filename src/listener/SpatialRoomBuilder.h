#pragma once
// The plug-in's room builder: the microphone's (or the pair's) response from the room layer,
// or, with the Binaural listener, the head's two ears where the microphone stands, each at
// the level its law gives and with the figures the window shows.

#include "ListenerResponseBuilder.h"
#include "PinkLoudness.h"
#include "RoomResponseBuilder.h"

#include <optional>
#include <string>

namespace nuvarel
{
class SpatialRoomBuilder
{
public:
    /** As RoomResponseBuilder::build. A head's ears are `samples` (left) and `rightSamples`;
        its early reflections do not follow a movement (`motion` is null): a moving source is
        rebuilt. Throws std::bad_alloc when memory runs out. */
    RoomResponse build (const RoomSettings& settings, double sampleRate);

    /** The rooms have rested: gives back the engines' memory and the tails' kept noise (the
        head's HRTF set stays). */
    void rest();
    /** As RoomResponseBuilder::keepBetweenBuilds (a benchmark's figure for comparison). */
    void keepBetweenBuilds (bool keep) noexcept { microphone.keepBetweenBuilds (keep); }

    /** The head's HRTF set: a SOFA file, or empty for the packaged default. */
    void setHrtfFile (const std::string& path) { hrtfPath = path; }
    /** Which HRTF set the last binaural build used, and why a chosen one is not used. */
    const std::string& hrtfStatus() const noexcept { return status; }

    /** What the last binaural build's head hears with: the set asked for (a chosen file, or
        the packaged set when none is chosen), the packaged set in place of a chosen file that
        cannot be used, or nothing, when not even the packaged set can be read. Before any
        binaural build, the set asked for: there is nothing to warn about. */
    enum class HrtfUse
    {
        asChosen,
        packagedInstead,
        none
    };
    HrtfUse hrtfUse() const noexcept { return use; }

private:
    RoomResponseBuilder microphone;
    ListenerResponseBuilder listeners;
    std::optional<PinkLoudness> loudness;
    std::string hrtfPath, status;
    HrtfUse use = HrtfUse::asChosen;
};
} // namespace nuvarel
