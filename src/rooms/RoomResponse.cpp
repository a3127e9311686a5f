#include "RoomResponse.h"
#include "RoomGeometry.h"

#include "brevalo/Engine.h"

#include <algorithm>

namespace nuvarel
{
RoomResponse buildRoomResponse (const RoomSettings& settings, double sampleRate)
{
    RoomResponse response;
    response.room = roomFor (settings, sampleRate);
    response.imageOrder = std::clamp (settings.imageOrder, static_cast<int> (specOf (Param::imageOrder).minimum),
                                      static_cast<int> (specOf (Param::imageOrder).maximum));
    response.filterMode = settings.filterMode == 1 ? 1 : 0;
    response.damping = settings.damping;

    brevalo::Engine engine;
    engine.room = response.room;
    engine.filterMode = response.filterMode;
    engine.damping = response.damping;
    engine.generateIR (response.imageOrder);
    if (engine.ir.empty())
        return response;

    response.samples.assign (engine.ir.begin(), engine.ir.end());
    auto& figures = response.figures;
    figures.lengthSeconds = static_cast<double> (engine.ir.size()) / response.room.sampleRate;
    // The room's own decay: damping shapes the response, not the displayed time.
    double sum = 0.0;
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        figures.bandRt60[b] = response.room.rt60_eyring (brevalo::kOctaveBands[b]);
        sum += figures.bandRt60[b];
    }
    figures.t60Seconds = sum * 0.125;
    return response;
}
} // namespace nuvarel
