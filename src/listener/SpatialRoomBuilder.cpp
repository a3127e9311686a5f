#include "SpatialRoomBuilder.h"

#include "ResponseShaper.h"
#include "RoomGeometry.h"
#include "RoomPlacement.h"
#include "RoomPresets.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
void SpatialRoomBuilder::rest()
{
    microphone.rest();
    listeners.rest();
}

RoomResponse SpatialRoomBuilder::build (const RoomSettings& settings, double sampleRate)
{
    if (settings.listener != 1)
        return microphone.build (settings, sampleRate);

    // The ears as the room gives them, before the wet filters and the pre-delay: the level
    // laws weigh the room, not the cuts.
    auto unshaped = settings;
    unshaped.preDelayMs = 0.0;
    unshaped.lowCutHz = ResponseShaper::kLowCutOffHz;
    unshaped.highCutHz = ResponseShaper::kHighCutOffHz;
    ListenerChoice head;
    head.kind = ListenerChoice::Kind::binaural;
    head.headYawDegrees = settings.headYaw;
    head.hrtfPath = hrtfPath;
    auto ears = listeners.build (unshaped, head, sampleRate);
    status = ears.hrtfStatus;
    if (auto* built = listeners.lastHead())
    {
        auto& set = built->hrtf();
        use = set.asRequested() ? HrtfUse::asChosen : set.valid() ? HrtfUse::packagedInstead : HrtfUse::none;
    }

    RoomResponse response;
    response.room = ears.room;
    const double rate = response.room.sampleRate;
    response.imageOrder = std::clamp (settings.imageOrder, static_cast<int> (specOf (Param::imageOrder).minimum),
                                      static_cast<int> (specOf (Param::imageOrder).maximum));
    response.filterMode = settings.filterMode == 1 ? 1 : 0;
    response.damping = settings.damping;
    if (ears.channels.size() != 2 || ears.channels[0].empty() || ! (ears.normalisation > 0.0))
        return response;

    // The laws as for a microphone, from the mono response the ears share their scale with.
    // Physical bakes the distance in: a head's reflections are not followed as it moves.
    const auto law = ResponseLevel::lawOf (settings.responseLevel);
    const auto placed = placementFor (settings, placementOf (presetRoom (settings.presetIndex)));
    std::array<std::vector<double>, 2> ear;
    for (std::size_t e = 0; e < 2; ++e)
        ear[e].assign (ears.channels[e].begin(), ears.channels[e].end());
    response.level =
        ResponseLevel::of (law, { &ear[0], &ear[1] }, { ears.normalisation, ears.normalisation }, 2,
                           ResponseLevel::directDistance (placed), ResponseLevel::weighting (law, rate, loudness),
                           ResponseLevel::Distance::inResponse);

    const auto roomLength = ear[0].size();
    std::vector<float>* const outputs[] = { &response.samples, &response.rightSamples };
    for (std::size_t e = 0; e < 2; ++e)
    {
        const auto factor = response.level.factor[e];
        if (factor != 1.0)
            for (auto& sample : ear[e])
                sample *= factor;
        ResponseShaper::apply (ear[e], rate, settings.preDelayMs, settings.lowCutHz, settings.highCutHz);
        outputs[e]->assign (ear[e].begin(), ear[e].end());
    }

    // The direct sound: the dry signal from the source's direction, heard by the same head.
    if (auto* head = listeners.lastHead())
    {
        const auto taps = static_cast<std::size_t> (std::ceil (0.02 * rate));
        const auto dry = head->directSound (placed.sourceX - placed.micX, placed.sourceY - placed.micY,
                                            placed.sourceZ - placed.micZ, settings.headYaw, taps);
        response.dryLeft.assign (dry[0].begin(), dry[0].end());
        response.dryRight.assign (dry[1].begin(), dry[1].end());
    }

    response.figures = figuresFor (response.room, roomLength, response.samples, response.level);
    return response;
}
} // namespace nuvarel
