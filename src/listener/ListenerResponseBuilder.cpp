/*
 * Builds a room's response once through the room engine and turns it into a listener's channels:
 * the mono response itself for the microphone, two ears through a kept head, or ambisonic
 * channels. build sets up and runs the engine, picks the listener kind, then applies the same
 * pre-delay and cuts to every channel before converting it to float. The head survives between
 * builds until the HRTF path or the room's rate changes, and rest frees only the engines' buffers.
 */
#include "ListenerResponseBuilder.h"

#include "ResponseShaper.h"
#include "RoomGeometry.h"
#include "RoomPresets.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
void ListenerResponseBuilder::rest()
{
    for (auto* e : { &engine, &otherTail })
    {
        e->memory.release();
        // Swapping with an empty vector gives the capacity back, which clear() would keep.
        std::vector<double>().swap (e->ir);
    }
}

ListenerResponse ListenerResponseBuilder::build (const RoomSettings& settings, const ListenerChoice& listener,
                                                 double sampleRate)
{
    ListenerResponse response;
    response.room = roomFor (settings, sampleRate);
    const double rate = response.room.sampleRate;
    // Any setting outside the image-order parameter's range is held to its nearest end before the
    // engines see it.
    const int order = std::clamp (settings.imageOrder, static_cast<int> (specOf (Param::imageOrder).minimum),
                                  static_cast<int> (specOf (Param::imageOrder).maximum));
    const double yaw =
        std::isfinite (listener.headYawDegrees) ? std::clamp (listener.headYawDegrees, -180.0, 180.0) : 0.0;

    const auto buildEngine = [&] (brevalo::Engine& e, std::uint32_t seed)
    {
        e.room = response.room;
        e.filterMode = settings.filterMode == 1 ? 1 : 0;
        e.damping = settings.damping;
        e.lateTail = settings.lateTail;
        e.tailSeed = seed;
        e.generateIR (order);
    };
    // An empty mono response means nothing was built: the caller gets the room alone, no channels
    // and a normalisation of 0.
    buildEngine (engine, 1);
    if (engine.ir.empty())
        return response;
    response.normalisation = engine.normalisation;

    std::vector<std::vector<double>> channels;
    switch (listener.kind)
    {
        case ListenerChoice::Kind::binaural:
        {
            // The check uses the rate the room was built at, so a new set is read only when the
            // path or that rate changes.
            if (head == nullptr || headPath != listener.hrtfPath || headRate != rate)
            {
                head = std::make_unique<BinauralHead> (HrtfSet::open (listener.hrtfPath, rate));
                headPath = listener.hrtfPath;
                headRate = rate;
            }
            response.hrtfStatus = head->hrtf().status();
            // The second engine is seeded 2 where the first is seeded 1, so the head gets a
            // second, different late tail; without a late tail it is not rebuilt and the head is
            // passed null.
            if (settings.lateTail)
                buildEngine (otherTail, 2);
            channels = head->render (engine, order, yaw, settings.lateTail ? &otherTail : nullptr);
            break;
        }
        case ListenerChoice::Kind::ambisonic:
            channels = AmbisonicMicrophone (listener.ambisonicOrder, rate).render (engine, order, yaw);
            break;
        case ListenerChoice::Kind::microphone:
            channels.push_back (engine.ir);
            break;
    }

    for (auto& channel : channels)
    {
        ResponseShaper::apply (channel, rate, settings.preDelayMs, settings.lowCutHz, settings.highCutHz);
        response.channels.emplace_back (channel.begin(), channel.end());
    }
    return response;
}
} // namespace nuvarel
