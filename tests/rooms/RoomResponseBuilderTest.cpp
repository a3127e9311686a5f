// A builder kept for all of an instance's rebuilds (its engines' memory, the tails' kept
// noise) against fresh builds of the same settings.
#include "SettingsWith.h"
#include "RoomResponse.h"
#include "RoomResponseBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <utility>

using namespace nuvarel;

namespace
{
using nuvarel::roomtests::settingsWith;
} // namespace

TEST (RoomResponse, AKeptBuilderBuildsWhatAFreshBuildBuilds)
{
    // The plug-in keeps one builder (and its engines' memory) for all its rebuilds: a pair
    // switched on and off, the tail, a pre-delay, a long room that gives its memory back.
    const std::initializer_list<std::pair<Param, float>> sequence[] = {
        { { Param::presetIndex, 2 }, { Param::micPair, 1 }, { Param::lateTail, 1 } },
        { { Param::presetIndex, 0 } },
        { { Param::presetIndex, 9 }, { Param::lateTail, 1 } },
        { { Param::presetIndex, 4 }, { Param::micPair, 1 }, { Param::preDelay, 40 } },
        { { Param::presetIndex, 4 }, { Param::lateTail, 1 } },
    };
    RoomResponseBuilder kept;
    for (const auto& changes : sequence)
    {
        const auto settings = settingsWith (changes);
        const auto again = kept.build (settings, 48000.0);
        const auto fresh = buildRoomResponse (settings, 48000.0);
        EXPECT_EQ (again.samples, fresh.samples);
        EXPECT_EQ (again.rightSamples, fresh.rightSamples);
        EXPECT_EQ (std::memcmp (&again.figures, &fresh.figures, sizeof (ResponseFigures)), 0);
    }
}

TEST (RoomResponse, AKnobMovedOnADenseRoomBuildsWhatAFreshBuildBuilds)
{
    // A kept builder mixes the tails' kept noise again as Damping, Size and Distance move;
    // each step must be the room a fresh build gives, bit for bit. At 96 kHz the Warehouse's
    // tail (17 s) runs past the kept noise (some 10 s) and continues from where it stops;
    // a longer room after a shorter one extends it; rest() starts again from nothing.
    using Changes = std::initializer_list<std::pair<Param, float>>;
    const Changes dense = { { Param::presetIndex, 9 }, { Param::lateTail, 1 }, { Param::micPair, 1 } };
    struct Step
    {
        double sampleRate;
        Changes changes;
        bool restFirst;
    };
    const Step steps[] = {
        { 48000.0, { { Param::damping, 1.5f } }, false },
        { 48000.0, { { Param::damping, 1.0f } }, false }, // longer: the noise is extended
        { 48000.0, { { Param::damping, 1.1f } }, false },
        { 48000.0, { { Param::roomSize, 0.8f } }, false },
        { 48000.0, { { Param::distance, 12.0f } }, false },
        { 48000.0, { { Param::damping, 1.1f } }, true },
        { 96000.0, { { Param::damping, 1.1f } }, false }, // another rate: other filters
        { 96000.0, { { Param::damping, 1.0f } }, false },
    };
    RoomResponseBuilder kept;
    for (const auto& step : steps)
    {
        auto values = defaultParameterValues();
        for (const auto& changes : { dense, step.changes })
            for (const auto& [parameter, value] : changes)
                values[indexOf (parameter)] = *legalValue (specOf (parameter), value);
        const auto settings = RoomSettings::fromParameterValues (values);
        if (step.restFirst)
            kept.rest();
        const auto again = kept.build (settings, step.sampleRate);
        const auto fresh = buildRoomResponse (settings, step.sampleRate);
        ASSERT_FALSE (fresh.samples.empty());
        EXPECT_EQ (again.samples, fresh.samples) << step.sampleRate;
        EXPECT_EQ (again.rightSamples, fresh.rightSamples) << step.sampleRate;
    }
}
