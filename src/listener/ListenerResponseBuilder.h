#pragma once
// The room layer's response for a listener other than the microphone: a binaural head or an
// ambisonic microphone standing where the microphone stands.

#include "AmbisonicMicrophone.h"
#include "BinauralHead.h"

#include "RoomSettings.h"

#include "brevalo/Engine.h"
#include "brevalo/Room.h"

#include <memory>
#include <string>
#include <vector>

namespace nuvarel
{
/** Who listens: the microphone (the room layer's own response), a head, or an ambisonic
    microphone of order 1-7. Not a plug-in parameter (yet): the tools set it directly. */
struct ListenerChoice
{
    enum class Kind
    {
        microphone,
        binaural,
        ambisonic
    };
    Kind kind = Kind::microphone;
    double headYawDegrees = 0.0; // -180..180, positive turns the head left
    int ambisonicOrder = 1;
    std::string hrtfPath; // empty: the default set
};

/** One spatial response with its channels (left/right, or ACN order) and the room built. */
struct ListenerResponse
{
    brevalo::Room room;
    std::vector<std::vector<float>> channels;
    std::string hrtfStatus; // binaural only: which HRTF set plays, and why a chosen one does not
    /** The factor that peak-normalised the room's mono response, which every channel shares
        (0 when nothing arrived): the level laws scale from it. */
    double normalisation = 0.0;
};

/** Builds spatial responses one after another, keeping the head (its HRTF set and its
    analysis, which take a while) while the set and the rate stay the same. The microphone
    pair settings are ignored: the head or microphone stands at the microphone's place. The
    wet filters and the pre-delay are applied to every channel. One thread at a time. */
class ListenerResponseBuilder
{
public:
    ListenerResponse build (const RoomSettings& settings, const ListenerChoice& listener, double sampleRate);

    /** Gives back the engines' memory and kept noise; the head (its HRTF set) stays. */
    void rest();

    /** The head the last binaural build used (null before one). */
    BinauralHead* lastHead() noexcept { return head.get(); }

private:
    std::unique_ptr<BinauralHead> head;
    std::string headPath;
    double headRate = 0.0;
    brevalo::Engine engine, otherTail;
};
} // namespace nuvarel
