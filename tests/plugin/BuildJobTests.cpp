#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

#include <cstring>

using namespace testsupport;

// The room layer has its own tests; these check that the processor hands it what its
// parameters say, at the rate it was prepared for, and publishes what comes back.

TEST (BuildJob, TheProcessorsSettingsAreItsParameters)
{
    BrevaloRoomProcessor p;
    EXPECT_DOUBLE_EQ (p.currentRoom().sampleRate, 48000.0) << "before prepareToPlay the room is built at 48 kHz";

    set (p, "presetIndex", 3.0f);
    set (p, "roomSize", 0.5f);
    set (p, "expertMode", 1.0f);
    set (p, "micY", 2.25f);
    set (p, "imageOrder", 12.0f);
    set (p, "filterMode", 1.0f);
    const auto s = p.currentRoomSettings();
    EXPECT_EQ (s.presetIndex, 3);
    EXPECT_DOUBLE_EQ (s.roomSize, 0.5);
    EXPECT_TRUE (s.expertMode);
    EXPECT_DOUBLE_EQ (s.micY, 2.25);
    EXPECT_EQ (s.imageOrder, 12);
    EXPECT_EQ (s.filterMode, 1);
    EXPECT_EQ (p.currentRoom().name, "Cathedral");

    p.prepareToPlay (44100.0, 128);
    EXPECT_DOUBLE_EQ (p.currentRoom().sampleRate, 44100.0);
}

TEST (BuildJob, StudioAPublishesOneSecondAndItsMeanDecayAsOneUnit)
{
    BrevaloRoomProcessor p;
    p.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 1; }));
    const auto figures = p.latestFigures();
    const auto expected = buildRoomResponse (p.currentRoomSettings(), 48000.0).figures;
    EXPECT_DOUBLE_EQ (figures.lengthSeconds, 1.0);
    EXPECT_NEAR (figures.t60Seconds, 0.30, 0.01);
    EXPECT_EQ (std::memcmp (&figures, &expected, sizeof (figures)), 0);
}
