// The engine's fast synthesis against the literal one, sample by sample.

#include "brevalo/Engine.h"
#include "ReferenceSynthesis.h"
#include "TestRooms.h"

#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <ostream>

namespace
{
struct Case
{
    const char* label;
    brevalo::Room room;
    int filterMode;
    double damping;
    int order;
};

std::ostream& operator<< (std::ostream& os, const Case& c) { return os << c.label; }

void expectSameAsReference (const Case& c, const reference::Result& expected)
{
    brevalo::Engine engine;
    engine.room = c.room;
    engine.filterMode = c.filterMode;
    engine.damping = c.damping;
    engine.generateIR (c.order);

    ASSERT_EQ (engine.ir.size(), expected.ir.size());
    for (std::size_t n = 0; n < expected.ir.size(); ++n)
        ASSERT_NEAR (engine.ir[n], expected.ir[n], 1e-9 * std::max (1.0, std::abs (expected.ir[n])))
            << "sample " << n << " of " << expected.ir.size();
}

class MatchesReference : public ::testing::TestWithParam<Case>
{
};

TEST_P (MatchesReference, SampleBySample)
{
    const auto& c = GetParam();
    const auto expected = reference::synthesise (c.room, c.filterMode, c.damping, c.order);
    ASSERT_GT (expected.imagesAdded, 0u);
    expectSameAsReference (c, expected);
}

brevalo::Room sourceAtMicrophone()
{
    return presetRoomAt ("bathroom", 1.0, 0.0, 48000.0); // distance 0: the direct path has length 0
}

brevalo::Room mirrorImageWithinACentimetre()
{
    // Source and microphone 4 and 2 mm from the front wall: the source's mirror image in
    // that wall (index -1, mirrored) is 6 mm from the microphone and must be left out.
    auto room = presetRoomAt ("living_room", 1.0, 3.0, 48000.0);
    room.sourceX = 0.004;
    room.micX = 0.002;
    return room;
}

brevalo::Room outsideTheWalls()
{
    auto room = presetRoomAt ("control_room", 1.0, 2.0, 32000.0);
    room.sourceZ = 3.4; // above the ceiling, as a scaled-down preset can leave it
    room.micY = -0.5;
    return room;
}

INSTANTIATE_TEST_SUITE_P (
    Synthesis, MatchesReference,
    ::testing::Values (
        Case { "studio_a stage", presetRoomAt ("studio_a", 1.0, 8.0, 48000.0), 0, 1.0, 6 },
        Case { "studio_a backstage", presetRoomAt ("studio_a", 1.0, 8.0, 48000.0), 1, 1.0, 6 },
        Case { "living room undamped 44.1k", presetRoomAt ("living_room", 1.0, 3.0, 44100.0), 0, 0.0, 5 },
        Case { "control room clamped absorption", presetRoomAt ("control_room", 1.0, 2.0, 48000.0), 1, 2.5, 7 },
        Case { "concert hall 2 s", presetRoomAt ("concert_hall", 0.5, 12.0, 22050.0), 0, 0.7, 5 },
        Case { "top band gone at 8 kHz", presetRoomAt ("studio_a", 1.0, 8.0, 8000.0), 0, 1.0, 6 },
        Case { "first reflections only", presetRoomAt ("studio_a", 1.0, 8.0, 48000.0), 0, 1.0, 0 },
        Case { "source at the microphone", sourceAtMicrophone(), 0, 1.0, 5 },
        Case { "mirror image within a centimetre", mirrorImageWithinACentimetre(), 1, 1.0, 5 },
        Case { "positions outside the walls", outsideTheWalls(), 1, 1.3, 5 },
        Case { "odd rate", presetRoomAt ("bathroom", 2.0, 1.0, 11025.5), 0, 1.0, 9 }),
    [] (const ::testing::TestParamInfo<Case>& info)
    {
        std::string name = info.param.label;
        for (auto& ch : name)
            if (! std::isalnum (static_cast<unsigned char> (ch)))
                ch = '_';
        return name;
    });

TEST (MatchesReferenceEdges, OrderZeroAddsTheSevenFirstImages)
{
    const Case c { "order 0", presetRoomAt ("living_room", 1.0, 3.0, 48000.0), 0, 1.0, 0 };
    const auto expected = reference::synthesise (c.room, c.filterMode, c.damping, c.order);
    EXPECT_EQ (expected.imagesAdded, 7u);
    expectSameAsReference (c, expected);
}

TEST (MatchesReferenceEdges, ImagesOnTheLastSampleCountAndOnTheLengthDoNot)
{
    // A one-second response at 4 kHz reaches 343 m; order 24 of a small room puts
    // hundreds of images into every sample around that radius.
    const Case c { "edge", presetRoomAt ("studio_a", 1.0, 5.0, 4000.0), 0, 1.0, 24 };
    const auto expected = reference::synthesise (c.room, c.filterMode, c.damping, c.order);
    ASSERT_EQ (expected.ir.size(), 4000u);
    ASSERT_GT (expected.imagesAtLastSample, 0u);
    ASSERT_GT (expected.imagesAtLength, 0u);
    expectSameAsReference (c, expected);
}
} // namespace
