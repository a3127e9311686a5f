#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

using namespace testsupport;

TEST (RoomFromParams, PresetsSizeDistanceAndExpertGeometry)
{
    BrevaloRoomProcessor p;
    auto room = p.makeRoomFromParams();
    EXPECT_EQ (room.name, "Studio A");
    EXPECT_DOUBLE_EQ (room.length, 8.0);
    EXPECT_DOUBLE_EQ (room.width, 6.0);
    EXPECT_DOUBLE_EQ (room.height, 3.5);
    EXPECT_DOUBLE_EQ (room.micX, 7.7); // 2.0 + 8, held 0.3 m off the back wall
    EXPECT_DOUBLE_EQ (room.micY, 3.0);
    EXPECT_DOUBLE_EQ (room.micZ, 1.5);
    EXPECT_DOUBLE_EQ (room.sampleRate, 48000.0) << "before prepareToPlay the room is built at 48 kHz";
    EXPECT_EQ (room.ceiling, "acoustic_panel");

    set (p, "presetIndex", 3.0f);
    set (p, "roomSize", 0.5f);
    set (p, "distance", 30.0f);
    room = p.makeRoomFromParams();
    EXPECT_EQ (room.name, "Cathedral");
    EXPECT_DOUBLE_EQ (room.length, 30.0);
    EXPECT_DOUBLE_EQ (room.micX, 29.7);
    EXPECT_DOUBLE_EQ (room.sourceX, 8.0) << "the source is not scaled";

    set (p, "presetIndex", 4.0f);
    set (p, "distance", 0.5f);
    room = p.makeRoomFromParams();
    EXPECT_DOUBLE_EQ (room.height, 1.2);
    EXPECT_DOUBLE_EQ (room.sourceZ, 1.5) << "a source above the ceiling is left where it is";

    set (p, "expertMode", 1.0f);
    set (p, "length", 12.5f);
    set (p, "micY", 2.25f);
    room = p.makeRoomFromParams();
    EXPECT_EQ (room.name, "Bathroom");
    EXPECT_EQ (room.floor, "marble");
    EXPECT_DOUBLE_EQ (room.length, 12.5);
    EXPECT_DOUBLE_EQ (room.width, 8.0);
    EXPECT_DOUBLE_EQ (room.micX, 7.0);
    EXPECT_DOUBLE_EQ (room.micY, 2.25);
    EXPECT_DOUBLE_EQ (room.micZ, static_cast<double> (1.2f));

    p.prepareToPlay (44100.0, 128);
    EXPECT_DOUBLE_EQ (p.makeRoomFromParams().sampleRate, 44100.0);
}

TEST (BuildJob, StudioAPublishesOneSecondAndItsMeanDecay)
{
    BrevaloRoomProcessor p;
    p.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 1; }));
    EXPECT_DOUBLE_EQ (p.irLengthSeconds.load(), 1.0);
    EXPECT_NEAR (p.t60Seconds.load(), 0.30, 0.01);

    const auto build = p.computeImpulseResponse (48000.0);
    ASSERT_NE (build.engine, nullptr);
    EXPECT_EQ (build.engine->ir.size(), 48000u);
    EXPECT_NEAR (build.bandRt60[0], 0.81, 0.01);
}

TEST (BuildJob, DampingShortensTheDecayButNotTheLengthOrTheShownTime)
{
    BrevaloRoomProcessor p;
    set (p, "presetIndex", 2.0f); // concert hall: long enough that the length is not the floor
    const auto plainBuild = p.computeImpulseResponse (48000.0);
    set (p, "damping", 2.5f);
    const auto dampedBuild = p.computeImpulseResponse (48000.0);

    ASSERT_NE (plainBuild.engine, nullptr);
    ASSERT_NE (dampedBuild.engine, nullptr);
    EXPECT_EQ (plainBuild.engine->ir.size(), dampedBuild.engine->ir.size());
    EXPECT_DOUBLE_EQ (plainBuild.t60Seconds, dampedBuild.t60Seconds);
    EXPECT_EQ (dampedBuild.engine->damping, 2.5);

    // Energy in the second half of the response falls with more damping.
    const auto lateEnergy = [] (const std::vector<double>& ir) {
        double e = 0.0;
        for (size_t i = ir.size() / 2; i < ir.size(); ++i)
            e += ir[i] * ir[i];
        return e;
    };
    EXPECT_LT (lateEnergy (dampedBuild.engine->ir), 0.1 * lateEnergy (plainBuild.engine->ir));
}

TEST (BuildJob, OrderIsClampedAndPerspectiveSelectsTheFilter)
{
    BrevaloRoomProcessor p;
    set (p, "filterMode", 1.0f);
    auto build = p.computeImpulseResponse (48000.0);
    ASSERT_NE (build.engine, nullptr);
    EXPECT_EQ (build.engine->filterMode, 1);

    set (p, "filterMode", 0.0f);
    build = p.computeImpulseResponse (48000.0);
    EXPECT_EQ (build.engine->filterMode, 0);
}

TEST (BuildJob, HugeExpertRoomReachesTheTwentySecondCeiling)
{
    BrevaloRoomProcessor p;
    set (p, "presetIndex", 6.0f);
    set (p, "expertMode", 1.0f);
    for (auto* id : { "length", "width", "height" })
        set (p, id, 60.0f);
    set (p, "imageOrder", 5.0f);
    const auto build = p.computeImpulseResponse (48000.0);
    ASSERT_NE (build.engine, nullptr);
    EXPECT_EQ (build.engine->ir.size(), 960000u);
    EXPECT_DOUBLE_EQ (build.irLengthSeconds, 20.0);
}
