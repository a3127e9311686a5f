// The Binaural listener through the processor: the dry signal reaches the ears from the
// source's direction, turning the head turns the scene, the room plays at both ears, and
// the HRTF file comes back with the project (a missing one plays the packaged set and says so).

#include "EarCues.h"
#include "HrtfSet.h"
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

/** An offline instance in the expert room with a head at (7, 4, 1.2) turned by `yaw`, and the
    source at (x, y) at the head's height. */
std::unique_ptr<BrevaloRoomProcessor> headIn (float yaw, float sourceX, float sourceY, float dryWet)
{
    auto p = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    set (*p, "expertMode", 1.0f);
    set (*p, "listener", 1.0f);
    set (*p, "headYaw", yaw);
    set (*p, "sourceX", sourceX);
    set (*p, "sourceY", sourceY);
    set (*p, "sourceZ", 1.2f);
    set (*p, "micX", 7.0f);
    set (*p, "micY", 4.0f);
    set (*p, "micZ", 1.2f);
    set (*p, "dryWet", dryWet);
    p->setNonRealtime (true);
    p->prepareToPlay (kRate, kBlock);
    return p;
}

/** Both outputs for an impulse at sample 0, `blocks` blocks long. */
std::array<std::vector<float>, 2> impulseThrough (BrevaloRoomProcessor& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::array<std::vector<float>, 2> out;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        if (b == 0)
            buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
        p.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[static_cast<std::size_t> (c)].insert (out[static_cast<std::size_t> (c)].end(),
                                                      buffer.getReadPointer (c), buffer.getReadPointer (c) + kBlock);
    }
    return out;
}

double energyDb (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const auto v : x)
        sum += static_cast<double> (v) * v;
    return 10.0 * std::log10 (sum + 1e-30);
}

/** The first sample reaching a tenth of the ear's peak. */
std::size_t onset (const std::vector<float>& x)
{
    float peak = 0.0f;
    for (const auto v : x)
        peak = std::max (peak, std::abs (v));
    for (std::size_t n = 0; n < x.size(); ++n)
        if (std::abs (x[n]) >= 0.1f * peak)
            return n;
    return x.size();
}
} // namespace

TEST (Listener, TheDrySignalComesFromTheSourcesDirection)
{
    struct Case
    {
        const char* where;
        float sourceY;
        int side; // +1: the left ear leads and is louder, -1: the right one, 0: neither
    };
    // The head faces -x: a source at smaller y is on its left.
    const Case cases[] = { { "ahead", 4.0f, 0 }, { "to the left", 1.0f, 1 }, { "to the right", 7.0f, -1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.where);
        auto p = headIn (0.0f, 4.0f, c.sourceY, 0.0f);
        const auto ears = impulseThrough (*p, 4);
        const auto levelDifference = energyDb (ears[0]) - energyDb (ears[1]);
        const auto leftLead = static_cast<double> (onset (ears[1])) - static_cast<double> (onset (ears[0]));
        if (c.side == 0)
        {
            EXPECT_NEAR (levelDifference, 0.0, 1.0);
            EXPECT_NEAR (leftLead, 0.0, 2.0);
        }
        else
        {
            EXPECT_GT (c.side * levelDifference, 3.0);
            EXPECT_GT (c.side * leftLead, 10.0) << "samples the nearer ear leads by";
        }
        // A frontal source at the dry signal's own level.
        if (c.side == 0)
            EXPECT_NEAR (10.0
                             * std::log10 (0.5
                                           * (std::pow (10.0, energyDb (ears[0]) / 10.0)
                                              + std::pow (10.0, energyDb (ears[1]) / 10.0))),
                         0.0, 0.1);
    }
}

// The dry path through the bundle against the HRTF set's own figures: the interaural time
// difference within 20 us and the level difference per octave within 1.5 dB, all round the
// head and above and below it.
TEST (Listener, TheDryPathCarriesTheSetsOwnCuesAllRoundTheHead)
{
    struct Direction
    {
        double azimuth, elevation; // degrees, counter-clockwise from ahead; up
    };
    const Direction directions[] = { { 0, 0 },   { 30, 0 },  { -30, 0 },  { 60, 0 },  { -60, 0 }, { 90, 0 },
                                     { -90, 0 }, { 135, 0 }, { -135, 0 }, { 180, 0 }, { 30, 30 }, { 30, -30 } };
    auto hrtf = HrtfSet::openDefault (kRate);
    ASSERT_TRUE (hrtf.valid());
    constexpr double kPi = 3.14159265358979323846;
    for (const auto& d : directions)
    {
        SCOPED_TRACE ("azimuth " + std::to_string (d.azimuth) + ", elevation " + std::to_string (d.elevation));
        // The head at (7, 4, 2) facing -x (ahead), its left towards -y; the source 2.5 m away.
        const double az = d.azimuth * kPi / 180.0, el = d.elevation * kPi / 180.0;
        auto p = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
        set (*p, "expertMode", 1.0f);
        set (*p, "listener", 1.0f);
        set (*p, "micX", 7.0f);
        set (*p, "micY", 4.0f);
        set (*p, "micZ", 2.0f);
        set (*p, "sourceX", static_cast<float> (7.0 - 2.5 * std::cos (el) * std::cos (az)));
        set (*p, "sourceY", static_cast<float> (4.0 - 2.5 * std::cos (el) * std::sin (az)));
        set (*p, "sourceZ", static_cast<float> (2.0 + 2.5 * std::sin (el)));
        set (*p, "dryWet", 0.0f);
        p->setNonRealtime (true);
        p->prepareToPlay (kRate, kBlock);
        const auto ears = impulseThrough (*p, 8);
        const EarCues heard (ears[0], ears[1], kRate);
        const auto own = hrtf.responses (d.azimuth, d.elevation);
        const EarCues measured (own.left, own.right, kRate);
        EXPECT_NEAR (heard.itd() * 1e6, measured.itd() * 1e6, 20.0) << "us";
        double worstIld = 0.0;
        for (const double octave : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
        {
            EXPECT_NEAR (heard.ild (octave), measured.ild (octave), 1.5) << octave << " Hz";
            worstIld = std::max (worstIld, std::abs (heard.ild (octave) - measured.ild (octave)));
        }
        std::printf ("  azimuth %+4.0f, elevation %+3.0f: ITD %+6.1f us (the set's %+6.1f), ILD within %.2f dB\n",
                     d.azimuth, d.elevation, heard.itd() * 1e6, measured.itd() * 1e6, worstIld);
    }
}

TEST (Listener, TurningTheHeadTurnsTheScene)
{
    // Head turned 30 degrees left with the source ahead of where it stood, against the head
    // at rest with the source 30 degrees to its right: the same direction at the ears.
    auto turned = headIn (30.0f, 3.0f, 4.0f, 0.0f);
    const float d = 4.0f;
    auto still = headIn (0.0f, 7.0f - d * std::cos (0.5236f), 4.0f + d * std::sin (0.5236f), 0.0f);
    const auto a = impulseThrough (*turned, 4);
    const auto b = impulseThrough (*still, 4);
    for (int c = 0; c < 2; ++c)
    {
        float peak = 0.0f, difference = 0.0f;
        for (std::size_t n = 0; n < a[0].size(); ++n)
        {
            peak = std::max (peak, std::abs (a[static_cast<std::size_t> (c)][n]));
            difference = std::max (difference,
                                   std::abs (a[static_cast<std::size_t> (c)][n] - b[static_cast<std::size_t> (c)][n]));
        }
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (difference, 0.01f * peak) << "ear " << c;
    }
}

TEST (Listener, TheRoomReachesBothEarsDifferently)
{
    auto p = headIn (0.0f, 3.0f, 2.0f, 1.0f);
    const auto ears = impulseThrough (*p, 40);
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (std::size_t n = 0; n < ears[0].size(); ++n)
    {
        lr += static_cast<double> (ears[0][n]) * ears[1][n];
        ll += static_cast<double> (ears[0][n]) * ears[0][n];
        rr += static_cast<double> (ears[1][n]) * ears[1][n];
    }
    ASSERT_GT (ll, 1e-6);
    ASSERT_GT (rr, 1e-6);
    EXPECT_LT (lr / std::sqrt (ll * rr), 0.9) << "two ears, not one microphone twice";
}

TEST (Listener, TheHrtfFileComesBackWithTheProjectAndAMissingOnePlaysThePackagedSet)
{
    const juce::String path ("/nonexistent/dir/personal.sofa");
    juce::MemoryBlock state;
    {
        BrevaloRoomProcessor saved (BrevaloRoomProcessor::OscListening::off);
        saved.setHrtfFile (path);
        saved.getStateInformation (state);
    }
    auto p = headIn (0.0f, 3.0f, 4.0f, 0.0f);
    p->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (p->getHrtfFile(), path);
    set (*p, "listener", 1.0f);
    set (*p, "dryWet", 0.0f);
    p->prepareToPlay (kRate, kBlock);
    const auto status = p->hrtfStatus().toStdString();
    EXPECT_NE (status.find ("personal.sofa"), std::string::npos) << status;
    EXPECT_NE (status.find ("default"), std::string::npos) << status;
    const auto ears = impulseThrough (*p, 4);
    EXPECT_GT (energyDb (ears[0]), -10.0) << "the packaged set plays: never silence";

    // A project saved without one plays the packaged set.
    BrevaloRoomProcessor fresh (BrevaloRoomProcessor::OscListening::off);
    juce::MemoryBlock plain;
    fresh.getStateInformation (plain);
    p->setStateInformation (plain.getData(), static_cast<int> (plain.getSize()));
    EXPECT_TRUE (p->getHrtfFile().isEmpty());
}
