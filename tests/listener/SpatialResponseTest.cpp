// The room's response at a head and at an ambisonic microphone: the earliest reflection
// comes from where the geometry puts it, the late part is as diffuse as a diffuse field
// through the same head and keeps the mono response's timbre.
#include "AmbisonicMicrophone.h"
#include "BinauralHead.h"
#include "EarCues.h"
#include "EarlyLateBlend.h"
#include "SpatialMeasures.h"
#include "SphericalHarmonics.h"

#include "RoomAcoustics.h"
#include "RoomGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace nuvarel
{
namespace
{
using namespace measures;

/** A 30 x 20 x 10 m room where one first-order image arrives long (>= 2 ms) before any
    other, and where the head should hear it. */
struct LoneReflection
{
    const char* name;
    std::array<double, 3> source, mic;
    double yaw;
    double azimuth, elevation; // of the image, in the head's frame
};

const LoneReflection kLoneReflections[] = {
    { "left wall", { 10, 1, 5 }, { 14, 1, 5 }, 0, 26.565, 0 },
    { "right wall", { 10, 19, 5 }, { 14, 19, 5 }, 0, -26.565, 0 },
    { "left wall behind", { 14, 1, 5 }, { 10, 1, 5 }, 0, 153.435, 0 },
    { "ceiling", { 10, 10, 9 }, { 13, 10, 9 }, 0, 0, 33.690 },
    { "left wall, head turned left", { 10, 1, 5 }, { 14, 1, 5 }, 90, -63.435, 0 },
    { "left wall, head turned right", { 10, 1, 5 }, { 14, 1, 5 }, -30, 56.565, 0 },
};

std::size_t firstArrival (const brevalo::Engine& engine)
{
    for (std::size_t n = 0; n < engine.ir.size(); ++n)
        if (engine.ir[n] != 0.0)
            return n;
    return 0;
}

BinauralHead& sharedHead()
{
    static auto head = std::make_unique<BinauralHead> (HrtfSet::openDefault (48000.0));
    return *head;
}

TEST (AmbisonicMicrophone, TheOmniChannelIsTheMonoResponse)
{
    const auto engine = engineFor (12, 9, 4, { 3, 4, 1.5 }, { 8, 5, 1.2 }, true);
    const AmbisonicMicrophone microphone (3, 48000.0);
    const auto channels = microphone.render (engine, 8, 0.0);
    ASSERT_EQ (channels.size(), 16u);
    double largest = 0.0;
    for (std::size_t n = 0; n < engine.ir.size(); ++n)
        largest = std::max (largest, std::abs (channels[0][n] - engine.ir[n]));
    EXPECT_LT (largest, 1e-9);
}

TEST (AmbisonicMicrophone, TheEarliestReflectionComesFromItsImage)
{
    for (int order = 1; order <= 3; ++order)
    {
        const AmbisonicMicrophone microphone (order, 48000.0);
        const SphericalHarmonics harmonics (order);
        for (const auto& g : kLoneReflections)
        {
            SCOPED_TRACE (std::string (g.name) + ", order " + std::to_string (order));
            const auto engine = engineFor (30, 20, 10, g.source, g.mic, false);
            const auto channels = microphone.render (engine, 8, g.yaw);
            const auto start = firstArrival (engine);
            const auto reading = readAmbisonic (channels, start, start + 96); // the next image is 2 ms on
            EXPECT_NEAR (reading.azimuth, g.azimuth, 2.0);
            EXPECT_NEAR (reading.elevation, g.elevation, 2.0);
            std::vector<double> expected (channels.size());
            harmonics.evaluateAngles (g.azimuth * kPi / 180.0, g.elevation * kPi / 180.0, expected.data());
            for (std::size_t c = 1; c < channels.size(); ++c)
                EXPECT_NEAR (reading.gains[c], expected[c], 0.01 * std::max (std::abs (expected[c]), 1e-3))
                    << "ACN " << c;
        }
    }
}

TEST (BinauralHead, TheEarliestReflectionHasTheSetsCuesForItsDirection)
{
    auto& head = sharedHead();
    for (const auto& g : kLoneReflections)
    {
        SCOPED_TRACE (g.name);
        const auto engine = engineFor (30, 20, 10, g.source, g.mic, false);
        const auto ears = head.render (engine, 8, g.yaw);
        const auto start = firstArrival (engine);
        // 10 ms of it: the next image arrives some 18 ms later.
        const EarCues heard (segment (ears[0], start - 24, start + 480), segment (ears[1], start - 24, start + 480),
                             48000.0);
        const auto own = head.hrtf().responses (g.azimuth, g.elevation);
        const EarCues measured (own.left, own.right, 48000.0);
        EXPECT_NEAR (heard.itd(), measured.itd(), 20e-6);
        for (double band : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
            EXPECT_NEAR (heard.ild (band), measured.ild (band), 1.5) << band << " Hz";
    }
}

/** Living Room with its late tail, at 48 kHz, with the tail's noise from `seed`. */
brevalo::Engine livingRoom (std::uint32_t seed)
{
    RoomSettings settings;
    settings.presetIndex = 5;
    settings.lateTail = true;
    brevalo::Engine engine;
    engine.room = roomFor (settings, 48000.0);
    engine.lateTail = true;
    engine.tailSeed = seed;
    engine.generateIR (settings.imageOrder);
    return engine;
}

TEST (BinauralHead, TheLatePartIsAsCoherentAsADiffuseFieldAndKeepsTheMonoTimbre)
{
    auto& head = sharedHead();
    const auto engine = livingRoom (1), other = livingRoom (2);
    const auto ears = head.render (engine, 8, 0.0, &other);

    const auto heard = RoomAcoustics::measure (toFloat (ears[0]), toFloat (ears[1]), 48000.0);
    const auto field = diffuseFieldAtTheEars (head.hrtf(), 1.5, 256);
    const auto diffuse = RoomAcoustics::measure (field[0], field[1], 48000.0);
    for (std::size_t b = 2; b <= 6; ++b) // 250 Hz .. 4 kHz
        EXPECT_NEAR (heard.iaccLate[b], diffuse.iaccLate[b], 0.1) << brevalo::kOctaveBands[b] << " Hz";

    // From 80 ms after the direct sound: the mean of both ears against the mono response.
    const auto late = EarlyLateBlend (engine).earlyEnd();
    const auto mono = thirdOctaveLevels (engine.ir, late, 48000.0);
    const auto left = thirdOctaveLevels (ears[0], late, 48000.0);
    const auto right = thirdOctaveLevels (ears[1], late, 48000.0);
    for (std::size_t k = 0; k < mono.size(); ++k)
    {
        const double both =
            10.0 * std::log10 (0.5 * (std::pow (10.0, left[k] / 10.0) + std::pow (10.0, right[k] / 10.0)));
        EXPECT_NEAR (both, mono[k], 2.0) << "third octave "
                                         << 1000.0 * std::pow (2.0, (static_cast<int> (k) - 10) / 3.0) << " Hz";
    }
}
} // namespace
} // namespace nuvarel
