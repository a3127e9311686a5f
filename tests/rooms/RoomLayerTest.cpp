#include "RoomGeometry.h"
#include "RoomResponse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

TEST (DecayCurve, BackwardIntegratedEnergyInDecibelsAtEvenInstants)
{
    EXPECT_EQ (energyDecayCurve ({}), silentDecayCurve());
    EXPECT_EQ (energyDecayCurve (std::vector<float> (1000, 0.0f)), silentDecayCurve()) << "silence has no decay";
    EXPECT_EQ (ResponseFigures().decayDb, silentDecayCurve()) << "no response yet";

    // Two equal clicks, first and last sample: half the energy remains until the very end.
    std::vector<float> clicks (48000, 0.0f);
    clicks.front() = clicks.back() = -0.5f;
    const auto twoClicks = energyDecayCurve (clicks);
    EXPECT_FLOAT_EQ (twoClicks.front(), 0.0f);
    EXPECT_NEAR (twoClicks[1], -3.0103f, 1e-4f);
    EXPECT_NEAR (twoClicks.back(), -3.0103f, 1e-4f);

    // An exponential falling 60 dB in 24000 samples: point k sits k / 255 of the way through
    // the 48000 samples, and its energy still to come has fallen at the same rate (less the
    // energy cut off after the last sample).
    std::vector<float> decay (48000);
    for (size_t i = 0; i < decay.size(); ++i)
        decay[i] = static_cast<float> (std::pow (10.0, -3.0 * static_cast<double> (i) / 24000.0));
    const auto curve = energyDecayCurve (decay);
    for (const size_t k : { size_t (0), size_t (51), size_t (128), size_t (204) })
    {
        const auto sample = static_cast<double> (k * 47999 / 255);
        const auto energyTo = [] (double from) { return 1.0 - std::pow (10.0, -6.0 * from / 24000.0); };
        const auto expected = -60.0 * sample / 24000.0 + 10.0 * std::log10 (energyTo (48000.0 - sample) / energyTo (48000.0));
        EXPECT_NEAR (curve[k], expected, 0.001) << "point " << k;
    }
    // The last point holds one sample 120 dB down, below the floor.
    EXPECT_FLOAT_EQ (curve.back(), kDecayFloorDb);
}

TEST (RoomResponse, PublishesTheDecayOfItsOwnSamples)
{
    const auto studio = buildRoomResponse (settingsWith(), 48000.0);
    const auto hall = buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 } }), 48000.0);
    const auto dampedHall = buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 }, { Param::damping, 2.5f } }), 48000.0);

    for (const auto* response : { &studio, &hall, &dampedHall })
    {
        EXPECT_EQ (response->figures.decayDb, energyDecayCurve (response->samples));
        EXPECT_FLOAT_EQ (response->figures.decayDb.front(), 0.0f);
        EXPECT_TRUE (std::is_sorted (response->figures.decayDb.rbegin(), response->figures.decayDb.rend()))
            << "energy still to come never grows";
    }

    // Where each curve crosses -30 dB, in seconds: the hall rings longer than the studio,
    // and damping shortens it.
    const auto crossing = [] (const RoomResponse& r) {
        const auto& db = r.figures.decayDb;
        const auto at = std::find_if (db.begin(), db.end(), [] (float v) { return v <= -30.0f; });
        return r.figures.lengthSeconds * static_cast<double> (at - db.begin()) / (kDecayCurvePoints - 1);
    };
    EXPECT_GT (crossing (hall), 2.0 * crossing (studio));
    EXPECT_LT (crossing (dampedHall), 0.75 * crossing (hall));
}
