#include "RoomGeometry.h"
#include "RoomResponse.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

using namespace nuvarel;

namespace
{
/** Settings as the plug-in would hold them: defaults, then some parameters set. */
RoomSettings settingsWith (std::initializer_list<std::pair<Param, float>> changes = {})
{
    auto values = defaultParameterValues();
    for (const auto& [parameter, value] : changes)
        values[indexOf (parameter)] = *legalValue (specOf (parameter), value);
    return RoomSettings::fromParameterValues (values);
}

/** Energy after the first second relative to the first half second, at 48 kHz (the
    image-source field of a hall ends near 2 s, so later samples are silent in float). */
double lateEnergy (const std::vector<float>& ir)
{
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < ir.size(); ++i)
        (i < 24000 ? early : late) += i < 24000 || i >= 48000 ? static_cast<double> (ir[i]) * ir[i] : 0.0;
    return late / early;
}
} // namespace

TEST (RoomFor, PresetsSizeDistanceAndExpertGeometry)
{
    auto room = roomFor (settingsWith(), 48000.0);
    EXPECT_EQ (room.name, "Studio A");
    EXPECT_DOUBLE_EQ (room.length, 8.0);
    EXPECT_DOUBLE_EQ (room.width, 6.0);
    EXPECT_DOUBLE_EQ (room.height, 3.5);
    EXPECT_DOUBLE_EQ (room.micX, 7.7); // 2.0 + 8, held 0.3 m off the back wall
    EXPECT_DOUBLE_EQ (room.micY, 3.0);
    EXPECT_DOUBLE_EQ (room.micZ, 1.5);
    EXPECT_EQ (room.ceiling, "acoustic_panel");

    room = roomFor (settingsWith ({ { Param::presetIndex, 3 }, { Param::roomSize, 0.5f }, { Param::distance, 30 } }), 48000.0);
    EXPECT_EQ (room.name, "Cathedral");
    EXPECT_DOUBLE_EQ (room.length, 30.0);
    EXPECT_DOUBLE_EQ (room.micX, 29.7);
    EXPECT_DOUBLE_EQ (room.sourceX, 8.0) << "the source is not scaled";

    room = roomFor (settingsWith ({ { Param::presetIndex, 4 }, { Param::roomSize, 0.5f }, { Param::distance, 0.5f } }), 48000.0);
    EXPECT_DOUBLE_EQ (room.height, 1.2);
    EXPECT_DOUBLE_EQ (room.sourceZ, 1.5) << "a source above the ceiling is left where it is";

    room = roomFor (settingsWith ({ { Param::presetIndex, 4 }, { Param::expertMode, 1 }, { Param::length, 12.5f },
                                    { Param::micY, 2.25f } }),
                    48000.0);
    EXPECT_EQ (room.name, "Bathroom");
    EXPECT_EQ (room.floor, "marble");
    EXPECT_DOUBLE_EQ (room.length, 12.5);
    EXPECT_DOUBLE_EQ (room.width, 8.0);
    EXPECT_DOUBLE_EQ (room.micX, 7.0);
    EXPECT_DOUBLE_EQ (room.micY, 2.25);
    EXPECT_DOUBLE_EQ (room.micZ, static_cast<double> (1.2f));

    EXPECT_DOUBLE_EQ (roomFor (settingsWith(), 44100.0).sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ (roomFor (settingsWith(), 0.0).sampleRate, 48000.0) << "no rate yet: 48 kHz";
}

TEST (RoomSettings, DamagedChoicesAndOrdersAreClamped)
{
    auto values = defaultParameterValues();
    values[indexOf (Param::presetIndex)] = 42.0f;
    values[indexOf (Param::imageOrder)] = -3.0f;
    values[indexOf (Param::filterMode)] = 7.0f;
    const auto s = RoomSettings::fromParameterValues (values);
    EXPECT_EQ (s.presetIndex, 9);
    EXPECT_EQ (s.imageOrder, 5);
    EXPECT_EQ (s.filterMode, 1) << "clamped to the last choice, as presets are";
}

TEST (RoomResponse, StudioAIsOneSecondWithItsMeanDecay)
{
    const auto response = buildRoomResponse (settingsWith(), 48000.0);
    EXPECT_EQ (response.samples.size(), 48000u);
    EXPECT_DOUBLE_EQ (response.figures.lengthSeconds, 1.0);
    EXPECT_NEAR (response.figures.t60Seconds, 0.30, 0.01);
    EXPECT_NEAR (response.figures.bandRt60[0], 0.81, 0.01);
}

TEST (RoomResponse, DampingShortensTheDecayButNotTheLengthOrTheShownTime)
{
    // Concert hall: long enough that the length is not the floor.
    const auto plainBuild = buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 } }), 48000.0);
    const auto dampedBuild = buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 }, { Param::damping, 2.5f } }), 48000.0);

    ASSERT_FALSE (plainBuild.samples.empty());
    EXPECT_EQ (plainBuild.samples.size(), dampedBuild.samples.size());
    EXPECT_DOUBLE_EQ (plainBuild.figures.t60Seconds, dampedBuild.figures.t60Seconds);
    EXPECT_EQ (dampedBuild.damping, 2.5);
    EXPECT_LT (lateEnergy (dampedBuild.samples), 0.25 * lateEnergy (plainBuild.samples));
}

TEST (RoomResponse, OrderIsClampedAndPerspectiveSelectsTheFilter)
{
    auto settings = settingsWith ({ { Param::filterMode, 1 } });
    EXPECT_EQ (buildRoomResponse (settings, 48000.0).filterMode, 1);
    settings.filterMode = 0;
    settings.imageOrder = 40;
    const auto response = buildRoomResponse (settings, 48000.0);
    EXPECT_EQ (response.filterMode, 0);
    EXPECT_EQ (response.imageOrder, 15);
}

TEST (RoomResponse, HugeExpertRoomReachesTheTwentySecondCeiling)
{
    const auto response = buildRoomResponse (settingsWith ({ { Param::presetIndex, 6 }, { Param::expertMode, 1 },
                                                             { Param::length, 60 }, { Param::width, 60 },
                                                             { Param::height, 60 }, { Param::imageOrder, 5 } }),
                                             48000.0);
    EXPECT_EQ (response.samples.size(), 960000u);
    EXPECT_DOUBLE_EQ (response.figures.lengthSeconds, 20.0);
}
