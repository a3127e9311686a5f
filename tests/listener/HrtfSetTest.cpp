// The HRTF set: where it puts a sound (ITD and ILD against the head's geometry and the set's
// own measurements) and what happens with a file it cannot use.
#include "DefaultHrtfLocation.h"
#include "EarCues.h"
#include "HrtfSet.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

std::vector<char> defaultBytes()
{
    std::ifstream file (findDefaultSofa(), std::ios::binary);
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

/** Woodworth's spherical head (radius 8.75 cm): the ITD of a far source in the
    horizontal plane, positive on the left. */
double woodworthItd (double azimuthDegrees)
{
    double a = std::fmod (azimuthDegrees * kPi / 180.0 + 3.0 * kPi, 2.0 * kPi) - kPi; // -pi..pi
    const double lateral = std::asin (std::sin (a));                                  // -pi/2..pi/2
    return 0.0875 / 343.0 * (lateral + std::sin (lateral));
}

TEST (HrtfSet, DefaultSetIsInstalledAndLoadsAtTheSessionRate)
{
    ASSERT_FALSE (findDefaultSofa().empty()) << missingDefaultSofaMessage();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto set = HrtfSet::openDefault (rate);
        ASSERT_TRUE (set.valid()) << set.status();
        EXPECT_TRUE (set.asRequested());
        EXPECT_EQ (set.sampleRate(), rate);
        EXPECT_GT (set.directions(), 100u);
        // The MIT set is 512 taps at 44.1 kHz: the resampled length follows the rate.
        EXPECT_NEAR (set.length(), 512.0 * rate / 44100.0, 8.0);
    }
}

TEST (HrtfSet, DirectionsGiveTheHeadsTimeAndLevelDifferences)
{
    auto set = HrtfSet::openDefault (48000.0);
    ASSERT_TRUE (set.valid());
    struct Case
    {
        double azimuth, elevation;
    };
    // Ahead, behind, both sides and between, and off the horizontal plane.
    const Case cases[] = { { 0, 0 },   { 30, 0 },  { -30, 0 },  { 60, 0 },  { -60, 0 }, { 90, 0 },
                           { -90, 0 }, { 135, 0 }, { -135, 0 }, { 180, 0 }, { 30, 30 }, { 30, -30 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("azimuth " + std::to_string (c.azimuth) + ", elevation " + std::to_string (c.elevation));
        const auto ears = set.responses (c.azimuth, c.elevation);
        const EarCues cues (ears.left, ears.right, 48000.0);
        const double expected = woodworthItd (c.azimuth) * std::cos (c.elevation * kPi / 180.0);
        // KEMAR's head is no sphere: within 120 us of Woodworth's, and the right side.
        EXPECT_NEAR (cues.itd(), expected, 120e-6);
        if (std::abs (expected) > 150e-6)
        {
            EXPECT_GT (cues.itd() * expected, 0.0);
        }
        // The head shadows the far ear by 4 dB and more from 2 kHz up; ahead and behind the ears
        // hear alike.
        const double side = std::sin (c.azimuth * kPi / 180.0);
        for (double band : { 2000.0, 4000.0, 8000.0 })
        {
            if (std::abs (side) > 0.7)
            {
                EXPECT_GT (cues.ild (band) * side, 4.0) << band << " Hz";
            }
            else if (std::abs (side) < 0.01 && c.elevation == 0)
            {
                EXPECT_LT (std::abs (cues.ild (band)), 3.0) << band << " Hz";
            }
        }
    }
}

TEST (HrtfSet, MirroredDirectionsMirrorTheCues)
{
    auto set = HrtfSet::openDefault (48000.0);
    ASSERT_TRUE (set.valid());
    for (double azimuth : { 30.0, 60.0, 90.0, 135.0 })
    {
        const auto a = set.responses (azimuth, 0.0);
        const auto b = set.responses (-azimuth, 0.0);
        const EarCues left (a.left, a.right, 48000.0), right (b.left, b.right, 48000.0);
        EXPECT_NEAR (left.itd(), -right.itd(), 25e-6) << azimuth;
        for (double band : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
            EXPECT_NEAR (left.ild (band), -right.ild (band), 2.0) << azimuth << " at " << band << " Hz";
    }
}

TEST (HrtfSet, BetweenMeasurementsTheCuesLieBetweenTheNeighbours)
{
    // The MIT set is measured every 5 degrees on the horizontal plane.
    auto set = HrtfSet::openDefault (48000.0);
    ASSERT_TRUE (set.valid());
    const auto cueAt = [&] (double az)
    {
        const auto ears = set.responses (az, 0.0);
        return EarCues (ears.left, ears.right, 48000.0);
    };
    const auto low = cueAt (40.0), mid = cueAt (42.5), high = cueAt (45.0);
    EXPECT_GE (mid.itd(), std::min (low.itd(), high.itd()) - 10e-6);
    EXPECT_LE (mid.itd(), std::max (low.itd(), high.itd()) + 10e-6);
}

struct BadFile
{
    std::string name;
    std::vector<char> bytes;
    std::string reasonContains;
};

std::vector<BadFile> badFiles()
{
    const auto good = defaultBytes();
    std::vector<BadFile> files;
    files.push_back ({ "empty.sofa", {}, "empty" });
    files.push_back ({ "truncated.sofa", std::vector<char> (good.begin(), good.begin() + good.size() / 3), "" });
    const std::string text = "this is a text file, not a SOFA file\n";
    files.push_back ({ "text.sofa", std::vector<char> (text.begin(), text.end()), "not a SOFA" });
    // Same file, another convention name of the same length: a valid HDF5 file that is no HRIR set.
    auto renamed = good;
    const std::string from = "SimpleFreeFieldHRIR", to = "SimpleFreeFieldHRTF";
    auto at = std::search (renamed.begin(), renamed.end(), from.begin(), from.end());
    if (at != renamed.end())
        std::copy (to.begin(), to.end(), at);
    files.push_back ({ "convention.sofa", renamed, "SimpleFreeFieldHRIR" });
    // A well-formed set of one direction (data/one-direction.cdl, made with ncgen -k nc4).
    std::ifstream one (std::string (NUVAREL_LISTENER_TEST_DATA) + "/one-direction.sofa", std::ios::binary);
    files.push_back ({ "one-direction.sofa",
                       { std::istreambuf_iterator<char> (one), std::istreambuf_iterator<char>() },
                       "only 1 measured direction" });
    // A damaged file libmysofa 1.3 reads without end (found by the SOFA fuzzer).
    std::ifstream endless (std::string (NUVAREL_LISTENER_TEST_DATA) + "/endless-read.sofa", std::ios::binary);
    files.push_back ({ "endless-read.sofa",
                       { std::istreambuf_iterator<char> (endless), std::istreambuf_iterator<char>() },
                       "did not finish" });
    return files;
}

TEST (HrtfSet, AFileItCannotUseGivesTheDefaultSetAndSaysWhy)
{
    const auto fallbackIsWhole = [] (HrtfSet& set)
    {
        ASSERT_TRUE (set.valid());
        EXPECT_FALSE (set.asRequested());
        EXPECT_EQ (set.status().find ('\n'), std::string::npos);
        const auto ears = set.responses (90.0, 0.0);
        const EarCues cues (ears.left, ears.right, 48000.0);
        EXPECT_GT (cues.itd(), 400e-6); // the default head, whole
    };
    for (const auto& bad : badFiles())
    {
        SCOPED_TRACE (bad.name);
        const std::string path = ::testing::TempDir() + bad.name;
        std::ofstream (path, std::ios::binary)
            .write (bad.bytes.data(), static_cast<std::streamsize> (bad.bytes.size()));
        auto set = HrtfSet::open (path, 48000.0);
        std::remove (path.c_str());
        fallbackIsWhole (set);
        EXPECT_NE (set.status().find (bad.name), std::string::npos) << set.status();
        EXPECT_NE (set.status().find ("default"), std::string::npos) << set.status();
        EXPECT_NE (set.status().find (bad.reasonContains), std::string::npos) << set.status();
    }
    auto missing = HrtfSet::open ("/nonexistent/dir/personal.sofa", 48000.0);
    fallbackIsWhole (missing);
    EXPECT_NE (missing.status().find ("personal.sofa: cannot be opened"), std::string::npos) << missing.status();
    // A pipe named in a damaged project would block the opening for ever.
    const std::string pipe = ::testing::TempDir() + "pipe.sofa";
    std::remove (pipe.c_str());
    ASSERT_EQ (mkfifo (pipe.c_str(), 0600), 0);
    auto piped = HrtfSet::open (pipe, 48000.0);
    std::remove (pipe.c_str());
    fallbackIsWhole (piped);
    EXPECT_NE (piped.status().find ("pipe.sofa: is not a plain file"), std::string::npos) << piped.status();
}

TEST (HrtfSet, AUsableFileIsTheSetThatPlays)
{
    const auto good = defaultBytes();
    const std::string path = ::testing::TempDir() + "my-head.sofa";
    std::ofstream (path, std::ios::binary).write (good.data(), static_cast<std::streamsize> (good.size()));
    auto set = HrtfSet::open (path, 48000.0);
    ASSERT_TRUE (set.valid());
    EXPECT_TRUE (set.asRequested());
    EXPECT_EQ (set.source(), path);
    EXPECT_EQ (set.status(), "HRTF: my-head.sofa");
    std::remove (path.c_str());
}
} // namespace
} // namespace nuvarel
