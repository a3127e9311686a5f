#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

juce::AudioBuffer<float> noiseBuffer (int channels, int samples, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = random.nextFloat() * 2.0f - 1.0f;
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, v);
    }
    return b;
}

void process (BrevaloRoomProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}
} // namespace

TEST (AudioPath, FixedAnswers)
{
    BrevaloRoomProcessor p;
    EXPECT_EQ (p.getName(), "Nuvarel");
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 8.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getProgramName (1), "");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

TEST (AudioPath, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    BrevaloRoomProcessor p;
    using Set = juce::AudioChannelSet;
    struct Case { Set in, out; bool accepted; };
    const Case cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::disabled(), Set::stereo(), false },
        { Set::stereo(), Set::disabled(), false },
        { Set::createLCR(), Set::createLCR(), false },
        { Set::quadraphonic(), Set::quadraphonic(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (AudioPath, BeforePrepareOutputIsInputTimesGain)
{
    BrevaloRoomProcessor p;
    auto buffer = noiseBuffer (2, 300, 1);
    const auto input = buffer;
    process (p, buffer);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));

    set (p, "outputGain", 6.0f);
    process (p, buffer);
    const auto g = juce::Decibels::decibelsToGain (6.0f);
    for (int i = 0; i < 300; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (1, i), input.getSample (1, i) * g);
}

TEST (AudioPath, FreshInstanceFadesInOverFiftyMilliseconds)
{
    BrevaloRoomProcessor p;
    set (p, "dryWet", 0.0f); // dry only, so the output shows the gain ramp itself
    p.prepareToPlay (48000.0, 512);

    std::vector<float> out;
    for (int block = 0; block < 6; ++block)
    {
        auto buffer = constantBuffer (2, 512, 1.0f);
        process (p, buffer);
        for (int i = 0; i < 512; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    EXPECT_FLOAT_EQ (out[0], 1.0f / 2400.0f);
    EXPECT_NEAR (out[1199], 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ (out[2399], 1.0f);
    EXPECT_FLOAT_EQ (out[2400], 1.0f);
    for (int i = 0; i < 2400; ++i)
        ASSERT_NEAR (out[static_cast<size_t> (i)], (i + 1) / 2400.0f, 5e-5f) << i; // float ramp steps accumulate
}

TEST (AudioPath, GainAndMixEndpoints)
{
    struct Case { float gainDb; float expectedGain; };
    const Case cases[] = { { -30.0f, 0.0316228f }, { 0.0f, 1.0f }, { 12.0f, 3.98107f } };
    for (const auto& c : cases)
    {
        BrevaloRoomProcessor p;
        set (p, "dryWet", 0.0f); // the convolution runs, but none of it is heard
        set (p, "outputGain", c.gainDb);
        p.prepareToPlay (44100.0, 256);
        auto input = noiseBuffer (2, 256, 7);
        for (int block = 0; block < 12; ++block) // past the 2205-sample ramp
        {
            auto buffer = input;
            process (p, buffer);
            if (block == 11)
                for (int i = 0; i < 256; ++i)
                    ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i) * c.expectedGain, 1e-5f);
        }
    }
}

TEST (AudioPath, GainChangeRampsLinearlyAndZeroBlocksOnlyRetarget)
{
    BrevaloRoomProcessor p;
    set (p, "dryWet", 0.0f);
    p.prepareToPlay (48000.0, 4800);
    auto settleBuffer = constantBuffer (1, 4800, 1.0f);
    process (p, settleBuffer);
    ASSERT_FLOAT_EQ (settleBuffer.getSample (0, 4799), 1.0f);

    set (p, "outputGain", 12.0f);
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty); // takes the new target, advances nothing

    auto buffer = constantBuffer (1, 2400, 1.0f);
    process (p, buffer);
    const auto target = juce::Decibels::decibelsToGain (12.0f);
    EXPECT_NEAR (buffer.getSample (0, 0), 1.0f + (target - 1.0f) / 2400.0f, 1e-5f);
    EXPECT_NEAR (buffer.getSample (0, 1199), 1.0f + (target - 1.0f) * 0.5f, 1e-4f);
    EXPECT_NEAR (buffer.getSample (0, 2399), target, 1e-5f);
}

TEST (AudioPath, LeftAndRightShareOneResponse)
{
    BrevaloRoomProcessor p;
    set (p, "dryWet", 1.0f);
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() >= 1; }));
    for (int block = 0; block < 200; ++block)
    {
        auto buffer = noiseBuffer (2, 512, block);
        process (p, buffer);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
    }
}

TEST (AudioPath, OversizedHostBlocksMatchAnnouncedBlocks)
{
    // One host announces 64 samples and then sends 1000; another sends what it announced.
    BuildGate gateA, gateB; // keep the framework's unit impulse running
    BrevaloRoomProcessor oversized, regular;
    gateA.attach (oversized);
    gateB.attach (regular);
    for (auto* p : { &oversized, &regular })
    {
        set (*p, "dryWet", 0.5f);
        p->prepareToPlay (48000.0, 64);
    }

    auto input = noiseBuffer (2, 1000, 3);
    auto big = input;
    process (oversized, big);

    for (int start = 0; start < 1000; start += 64)
    {
        const auto n = std::min (64, 1000 - start);
        juce::AudioBuffer<float> part (2, n);
        for (int c = 0; c < 2; ++c)
            part.copyFrom (c, 0, input, c, start, n);
        process (regular, part);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (big.getSample (1, start + i), part.getSample (1, i)) << start + i;
    }
    gateA.release();
    gateB.release();
}

TEST (AudioPath, RoomsLandSafelyWhileTheHostRestartsAndPlays)
{
    // Builds finish on the worker at any moment while the host re-prepares, plays small
    // blocks and releases, as validators and DAWs do around every change of setup. The
    // convolution's loading must never interleave with the host's own calls into it.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "imageOrder", 5.0f); // quick builds: many of them land during the run
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (3);
    for (int round = 0; std::chrono::steady_clock::now() < end; ++round)
    {
        set (p, "damping", 0.3f + 0.2f * static_cast<float> (round % 10));
        p.prepareToPlay (round % 2 == 0 ? 48000.0 : 44100.0, 64);
        for (int block = 0; block < 16; ++block)
        {
            auto buffer = noiseBuffer (2, 64, round + block);
            process (p, buffer);
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
        }
        p.releaseResources();
    }
}
