#include "brevalo/Materials.h"
#include "brevalo/Room.h"
#include "TestRooms.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
double meanOverBands (const brevalo::Room& room)
{
    double sum = 0.0;
    for (int band : brevalo::kOctaveBands)
        sum += room.rt60_eyring (band);
    return sum * 0.125;
}

TEST (Eyring, StudioADecayTimes)
{
    const auto room = presetRoomAt ("studio_a", 1.0, 8.0, 48000.0);
    EXPECT_NEAR (room.rt60_eyring (63), 0.81, 0.005);
    EXPECT_NEAR (meanOverBands (room), 0.30, 0.005);
    for (int band : brevalo::kOctaveBands)
        EXPECT_LE (room.rt60_eyring (band), room.rt60_eyring (63)) << band; // the bass rings longest
}

TEST (Eyring, WeighsEachSurfacePairByItsArea)
{
    // 10 x 5 x 3 m: carpet on floor and ceiling (50 m^2 each), concrete on the four
    // walls (15 + 15 + 30 + 30 m^2). At 1 kHz: mean = (2*0.60*50 + 0.03*90) / 190 = 0.33.
    brevalo::Room room;
    room.length = 10.0;
    room.width = 5.0;
    room.height = 3.0;
    room.floor = room.ceiling = "carpet";
    room.front = room.back = room.left = room.right = "concrete";

    const double surface = 190.0, volume = 150.0, mean = 62.7 / 190.0;
    const double expected = 0.161 * volume / (4.0 * 0.004 * volume - surface * std::log (1.0 - mean));
    EXPECT_NEAR (room.rt60_eyring (1000), expected, 1e-12);

    // Carpet on two walls instead covers less area, so the room rings longer.
    std::swap (room.floor, room.front);
    std::swap (room.ceiling, room.back);
    EXPECT_GT (room.rt60_eyring (1000), expected * 1.5);
}

TEST (Eyring, TinyRoomUsesTheDenominatorFloor)
{
    brevalo::Room room; // 1 cm cube: the absorption term is far below 0.001
    room.length = room.width = room.height = 0.01;
    EXPECT_DOUBLE_EQ (room.rt60_eyring (500), 0.161 * 1e-6 / 0.001);
}

TEST (Eyring, BandWithoutAirAttenuationThrows)
{
    const brevalo::Room room;
    EXPECT_THROW (room.rt60_eyring (100), std::out_of_range);
    EXPECT_THROW (room.rt60_eyring (62), std::out_of_range);
}

TEST (Eyring, UnknownMaterialsActAsPlaster)
{
    brevalo::Room odd;
    odd.floor = odd.ceiling = odd.front = odd.back = odd.left = odd.right = "velvet";
    brevalo::Room plaster = odd;
    plaster.floor = plaster.ceiling = plaster.front = plaster.back = plaster.left = plaster.right = "plaster";
    for (int band : brevalo::kOctaveBands)
        EXPECT_EQ (odd.rt60_eyring (band), plaster.rt60_eyring (band)) << band;
}
} // namespace
