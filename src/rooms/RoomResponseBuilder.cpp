/*
 * Builds one response in engines kept between calls. It places the preset's source and microphone,
 * then generates one image-source response per microphone. It sets their level by the Response
 * Level law, scales them and records them in a MotionAnchor. It then shapes them with the wet
 * filters and pre-delay, copies them out and computes the figures. trim runs from a guard at the
 * end of every build. rest frees everything on request.
 */
#include "RoomResponseBuilder.h"
#include "ResponseLevel.h"
#include "ResponseShaper.h"
#include "RoomGeometry.h"
#include "RoomPlacement.h"
#include "RoomPresets.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
RoomResponse RoomResponseBuilder::build (const RoomSettings& settings, double sampleRate)
{
    // In one pass: the preset, where the settings put the source and the microphone in it,
    // where each microphone of a pair stands, and the rooms at those places.
    const auto preset = presetRoom (settings.presetIndex);
    const auto presetPlaced = placementOf (preset);
    const auto placement = placementFor (settings, presetPlaced);
    const auto microphones = settings.micPair ? 2 : 1;
    // Without a pair, both slots hold the same placement; slot 1 is simply not read.
    const auto micPlacements = settings.micPair ? pairPlacementsFor (placement, settings.micSpacing)
                                                : std::array<RoomPlacement, 2> { placement, placement };

    RoomResponse response;
    response.room = roomAt (preset, placement, sampleRate);
    // The image order is clamped to the parameter table's range for that row.
    response.imageOrder = std::clamp (settings.imageOrder, static_cast<int> (specOf (Param::imageOrder).minimum),
                                      static_cast<int> (specOf (Param::imageOrder).maximum));
    // Any filter mode other than 1, out-of-range values included, becomes 0.
    response.filterMode = settings.filterMode == 1 ? 1 : 0;
    response.damping = settings.damping;

    // One engine per microphone; the right one's tail gets a noise of its own.
    std::vector<float>* const outputs[] = { &response.samples, &response.rightSamples };
    // However the build ends, an engine it did not use gives its memory back.
    struct TrimAfterBuild
    {
        // The guard's destructor runs on the normal return, on the early return for an empty
        // response, and while a std::bad_alloc unwinds. In every case it trims the engines from
        // `used` on. A single-microphone build therefore frees the right engine.
        RoomResponseBuilder& builder;
        int used;
        ~TrimAfterBuild() { builder.trim (used); }
    } trimAfterBuild { *this, microphones };

    // The anchor is filled alongside the engines but attached only at the end. An early return
    // therefore leaves response.motion null.
    auto motion = std::make_shared<MotionAnchor>();
    motion->sampleRate = response.room.sampleRate;
    motion->settings = settings;
    motion->preset = presetPlaced;
    motion->placement = placement;
    motion->numMicrophones = microphones;
    motion->pair = settings.micPair;
    motion->wetFilters = ResponseShaper::filters (response.room.sampleRate, settings.lowCutHz, settings.highCutHz);
    motion->preDelaySamples =
        static_cast<double> (ResponseShaper::preDelaySamples (settings.preDelayMs, response.room.sampleRate));

    for (int m = 0; m < microphones; ++m)
    {
        auto& engine = engines[static_cast<std::size_t> (m)];
        engine.room = roomAt (preset, micPlacements[static_cast<std::size_t> (m)], response.room.sampleRate);
        engine.filterMode = response.filterMode;
        engine.damping = response.damping;
        engine.lateTail = settings.lateTail;
        // Seeds 1 and 2 give the two microphones of a pair different tail noise.
        engine.tailSeed = static_cast<std::uint32_t> (1 + m);
        engine.generateIR (response.imageOrder);
        // If any microphone receives nothing, the response goes back with empty samples, default
        // figures and level, and no motion.
        if (engine.ir.empty())
        {
            response.samples.clear();
            return response;
        }
    }

    const auto law = ResponseLevel::lawOf (settings.responseLevel);
    // Both engines' buffers and normalisations are passed even for one microphone; the count says
    // how many apply. The builder's own loudness member goes to the weighting, so it survives
    // between builds.
    response.level = ResponseLevel::of (
        law, { &engines[0].ir, &engines[1].ir }, { engines[0].normalisation, engines[1].normalisation }, microphones,
        ResponseLevel::directDistance (placement), ResponseLevel::weighting (law, response.room.sampleRate, loudness));
    motion->levelDistance = response.level.playbackDistance;

    // The length is read before ResponseShaper::apply runs, so the pre-delay it adds is not
    // counted.
    const auto roomLength = engines[0].ir.size();
    for (int m = 0; m < microphones; ++m)
    {
        const auto mi = static_cast<std::size_t> (m);
        auto& engine = engines[mi];
        // A factor of exactly 1 skips a pass over what may be millions of samples.
        if (response.level.factor[mi] != 1.0)
            for (auto& sample : engine.ir)
                sample *= response.level.factor[mi];
        // The anchor receives each response after level scaling but before shaping. The filters
        // and pre-delay go into the anchor separately, at the top.
        motion->addMicrophone (m, engine, micPlacements[mi], response.imageOrder, response.level.amplitudeScale[mi]);
        ResponseShaper::apply (engine.ir, response.room.sampleRate, settings.preDelayMs, settings.lowCutHz,
                               settings.highCutHz);
        // The double buffer stays in the engine for the next build; the output is a float copy.
        outputs[m]->assign (engine.ir.begin(), engine.ir.end());
    }

    response.motion = std::move (motion);

    // The figures come from the first microphone's shaped samples only.
    response.figures = figuresFor (response.room, roomLength, response.samples, response.level);
    return response;
}

void RoomResponseBuilder::trim (int used)
{
    for (std::size_t m = 0; m < engines.size(); ++m)
    {
        auto& engine = engines[m];
        // With keeping off, every engine is freed, used or not, so each build starts from nothing.
        if (static_cast<int> (m) >= used || ! keeping)
        {
            engine.memory.release();
            // Swapping with an empty vector gives the capacity back, which clear() would keep.
            std::vector<double>().swap (engine.ir);
        }
    }
}

// Frees every engine whatever `keeping` says.
void RoomResponseBuilder::rest()
{
    for (auto& engine : engines)
    {
        engine.memory.release();
        std::vector<double>().swap (engine.ir);
    }
}
} // namespace nuvarel
