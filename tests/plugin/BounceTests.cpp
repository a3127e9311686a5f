// Offline bounces: the first sample is what playback gives, rooms follow automation on a
// fixed grid of audio time, and one instance bounces the same project identically however
// it was used in between.
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

#include <vector>

using namespace testsupport;

namespace
{
constexpr double kRate = 48000.0;
constexpr float kConcertHall = 2.0f;

juce::AudioBuffer<float> noise (int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, random.nextFloat() - 0.5f);
    return b;
}

/** Plays `input` through `p` in blocks of `blockSize`; `automate` runs before each block with
    the block's first sample, as a host applies its automation. */
template <typename Automation>
juce::AudioBuffer<float> play (BrevaloRoomProcessor& p, const juce::AudioBuffer<float>& input, int blockSize,
                               Automation automate)
{
    auto out = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        automate (start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start,
                                       std::min (blockSize, input.getNumSamples() - start));
        p.processBlock (view, midi);
    }
    return out;
}

void expectIdentical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    ASSERT_EQ (a.getNumSamples(), b.getNumSamples());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << c << ":" << i;
}
} // namespace

TEST (Bounce, TheFirstSampleIsWhatPlaybackGives)
{
    // An impulse: the first output sample is the dry part at the mix and level the host set,
    // whether they stood there at prepare or arrived with the first block.
    struct Case
    {
        bool offline;
        bool mixArrivesWithTheFirstBlock;
    };
    for (const auto c : { Case { true, false }, Case { true, true }, Case { false, false }, Case { false, true } })
    {
        SCOPED_TRACE (testing::Message() << "offline " << c.offline << ", mix with the block "
                                         << c.mixArrivesWithTheFirstBlock);
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        set (p, "dryWet", c.mixArrivesWithTheFirstBlock ? 0.9f : 0.35f);
        set (p, "outputGain", -6.0f);
        p.setNonRealtime (c.offline);
        p.prepareToPlay (kRate, 512);
        if (c.mixArrivesWithTheFirstBlock)
            set (p, "dryWet", 0.35f);

        const auto h0 = buildRoomResponse (p.currentRoomSettings(), kRate).samples[0];
        juce::AudioBuffer<float> impulse (2, 512);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        juce::MidiBuffer midi;
        p.processBlock (impulse, midi);

        const auto w = plain (p, "dryWet");
        const auto g = juce::Decibels::decibelsToGain (-6.0f);
        EXPECT_FLOAT_EQ (impulse.getSample (0, 0), (1.0f + (h0 - 1.0f) * w) * g);
        EXPECT_FLOAT_EQ (impulse.getSample (1, 0), (1.0f + (h0 - 1.0f) * w) * g);
    }
}

TEST (Bounce, OneInstanceBouncesIdenticallyWhateverItPlayedBetween)
{
    // Concert Hall with its late tail, the distance automated in every block and the mix
    // in some: the room changes all through the bounce.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "presetIndex", kConcertHall);
    set (p, "lateTail", 1.0f);
    const auto input = noise (static_cast<int> (3 * kRate), 7);
    const auto bounce = [&]
    {
        p.setNonRealtime (true);
        p.prepareToPlay (kRate, 512);
        return play (p, input, 512,
                     [&] (int start)
                     {
                         set (p, "distance", 3.0f + 20.0f * static_cast<float> (start) / input.getNumSamples());
                         set (p, "dryWet", start < 24000 ? 0.5f : 0.8f);
                     });
    };
    const auto first = bounce();

    // Between the bounces: real-time playback at another rate with other settings, a bypass
    // and an offline stretch, all leaving their state behind.
    p.setNonRealtime (false);
    p.prepareToPlay (44100.0, 256);
    set (p, "damping", 2.0f);
    play (p, noise (22050, 8), 256, [&] (int start) { set (p, "distance", start < 10000 ? 12.0f : 25.0f); });
    auto bypassed = noise (4410, 9);
    juce::MidiBuffer midi;
    p.processBlockBypassed (bypassed, midi);
    p.setNonRealtime (true);
    play (p, noise (48000, 10), 1000, [&] (int start) { set (p, "dryWet", start < 20000 ? 0.1f : 1.0f); });
    set (p, "damping", 1.0f);

    const auto second = bounce();
    expectIdentical (first, second);

    // And a fresh instance of the same project gives the same bounce.
    BrevaloRoomProcessor fresh (BrevaloRoomProcessor::OscListening::off);
    set (fresh, "presetIndex", kConcertHall);
    set (fresh, "lateTail", 1.0f);
    fresh.setNonRealtime (true);
    fresh.prepareToPlay (kRate, 512);
    const auto third =
        play (fresh, input, 512,
              [&] (int start)
              {
                  set (fresh, "distance", 3.0f + 20.0f * static_cast<float> (start) / input.getNumSamples());
                  set (fresh, "dryWet", start < 24000 ? 0.5f : 0.8f);
              });
    expectIdentical (first, third);
}

// Ardour starts an export without a prepare: the instance has played in real time for as
// long as the session was idle, then its blocks turn offline (a pre-roll of silence, then the
// export). Two such bounces, after different idle stretches, are identical, and identical to
// a bounce after prepareToPlay.
TEST (Bounce, ABounceThatStartsWithoutAPrepareDependsOnNothingBefore)
{
    const auto input = noise (static_cast<int> (1.5 * kRate), 11);
    const auto automation = [] (BrevaloRoomProcessor& p, int start)
    { set (p, "damping", start < 14400 ? 1.0f : 1.01f); };
    const auto concertHallWet = [] (BrevaloRoomProcessor& p)
    {
        set (p, "presetIndex", kConcertHall);
        set (p, "dryWet", 1.0f);
    };
    const auto bounceAfterIdle = [&] (int idleBlocks)
    {
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        concertHallWet (p);
        p.prepareToPlay (kRate, 256);
        play (p, noise (256 * idleBlocks, 12), 256, [] (int) {});
        p.setNonRealtime (true);
        return play (p, input, 256, [&] (int start) { automation (p, start); });
    };
    const auto afterShortIdle = bounceAfterIdle (7);
    const auto afterLongIdle = bounceAfterIdle (180);
    expectIdentical (afterShortIdle, afterLongIdle);

    BrevaloRoomProcessor prepared (BrevaloRoomProcessor::OscListening::off);
    concertHallWet (prepared);
    prepared.setNonRealtime (true);
    prepared.prepareToPlay (kRate, 256);
    expectIdentical (afterShortIdle, play (prepared, input, 256, [&] (int start) { automation (prepared, start); }));
}

TEST (Bounce, AutomatedRoomsAreBuiltOnceAtEachGridPointAndRequestsAtOnce)
{
    // Blocks of 441 samples, which the 4800-sample grid does not divide: a room change is
    // built at the first block starting at or after each grid point, whatever changed in
    // between; a request (a restore, "IR vernieuwen") at the very next block.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    p.setNonRealtime (true);
    p.prepareToPlay (kRate, 441);
    ASSERT_EQ (p.getCompletedBuildCount(), 1);
    const auto grid = static_cast<int> (BuildScheduler::kOfflineBuildGridSeconds * kRate);
    ASSERT_EQ (grid, 4800);

    constexpr int kRequestBlock = 100; // starts at 44100, between grid points
    std::vector<int> gridBuilds;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 441);
    for (int block = 0; block * 441 < 2 * kRate; ++block)
    {
        const auto start = block * 441;
        set (p, "damping", 1.05f + 0.001f * static_cast<float> (block)); // a new room every block
        if (block == kRequestBlock)
            p.requestRebuild();
        const auto before = p.getCompletedBuildCount();
        buffer.clear();
        p.processBlock (buffer, midi);
        const auto built = p.getCompletedBuildCount() - before;
        ASSERT_LE (built, 1) << block;
        if (block == kRequestBlock)
            EXPECT_EQ (built, 1) << "a request is built at once";
        else if (built == 1)
            gridBuilds.push_back (start);
    }
    ASSERT_EQ (gridBuilds.size(), 20u) << "one build per 0.1 s of audio";
    for (size_t k = 0; k < gridBuilds.size(); ++k)
    {
        EXPECT_GE (gridBuilds[k], static_cast<int> (k) * grid);
        EXPECT_LT (gridBuilds[k] - 441, static_cast<int> (k) * grid) << "the first block at or after the point";
    }

    // Offline, nothing builds between blocks, however long the host waits.
    const auto builds = p.getCompletedBuildCount();
    set (p, "presetIndex", 3.0f);
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (p.getCompletedBuildCount(), builds);

    // Back in real time, the worker takes over again.
    p.setNonRealtime (false);
    EXPECT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == builds + 1; }));
    EXPECT_EQ (p.currentRoom().name, "Cathedral");
}
