/*
 * Tests that drive BrevaloRoomProcessor directly through prepareToPlay, processBlock,
 * processBlockBypassed and releaseResources, using the buffer helpers defined here and the set,
 * waitFor and buildRoomResponse helpers from testsupport. They cover the fixed answers given to a
 * host and which bus layouts it accepts. They check that gain and mix act from the first sample
 * and ramp linearly, and that output is bit-identical however blocks are cut or whether the render
 * is offline. Non-finite input and room builds landing on a worker must leave the output finite.
 * Rendered impulses are compared with buildRoomResponse, and getCompletedBuildCount shows when a
 * room has been built.
 */
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// Fills every channel with the same value, so a gain or a ramp shows up directly as the sample
// values of a DC signal.
juce::AudioBuffer<float> constantBuffer (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

// Seeded juce::Random makes the noise reproducible; nextFloat is in [0, 1), so v lies in [-1, 1),
// and every channel gets the same v at a sample, which LeftAndRightShareOneResponse relies on.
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

// The processor accepts no MIDI, so each call gets a fresh empty MidiBuffer.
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
    // Equals ReverbAudioPath::kMaxResponseSeconds, checked against the longest room in
    // TheTailIsConstantAndCoversTheLongestResponse.
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 20.25);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    // Only one program exists, so index 1 is out of range and must yield an empty name.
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
    struct Case
    {
        Set in, out;
        bool accepted;
    };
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
    // Each case is a one-input, one-output layout; the streamed channel-set descriptions identify
    // a failing case.
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

// Without prepareToPlay, the block must pass through bit for bit; the same buffer is then reused,
// so the second pass scales the original input and the gain lands at once with no ramp.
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
    // 6 dB gives a factor of about 1.995.
    const auto g = juce::Decibels::decibelsToGain (6.0f);
    for (int i = 0; i < 300; ++i)
        ASSERT_FLOAT_EQ (buffer.getSample (1, i), input.getSample (1, i) * g);
}

// After prepare at dry only and -6 dB, each sample of six DC blocks must equal about 0.501, so the
// gain starts at its target rather than ramping up from zero.
TEST (AudioPath, AFreshInstancePassesTheDryOnFromItsFirstSample)
{
    // Inserted while the host plays: no dip to silence and no fade back in.
    BrevaloRoomProcessor p;
    set (p, "dryWet", 0.0f); // dry only, so the output shows the level itself
    set (p, "outputGain", -6.0f);
    p.prepareToPlay (48000.0, 512);
    const auto g = juce::Decibels::decibelsToGain (-6.0f);
    for (int block = 0; block < 6; ++block)
    {
        auto buffer = constantBuffer (2, 512, 1.0f);
        process (p, buffer);
        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (0, i), g) << block << ":" << i;
    }
}

// Expected gains are 10^(dB/20): -30 dB gives 0.0316228 and +12 dB gives 3.98107; each case builds
// a new processor so no ramp carries over between cases.
TEST (AudioPath, GainAndMixEndpoints)
{
    struct Case
    {
        float gainDb;
        float expectedGain;
    };
    const Case cases[] = { { -30.0f, 0.0316228f }, { 0.0f, 1.0f }, { 12.0f, 3.98107f } };
    for (const auto& c : cases)
    {
        BrevaloRoomProcessor p;
        set (p, "dryWet", 0.0f); // the convolution runs, but none of it is heard
        set (p, "outputGain", c.gainDb);
        p.prepareToPlay (44100.0, 256);
        auto input = noiseBuffer (2, 256, 7);
        for (int block = 0; block < 12; ++block) // from the first block: no ramp in
        {
            auto buffer = input;
            process (p, buffer);
            for (int i = 0; i < 256; ++i)
                ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i) * c.expectedGain, 1e-5f);
        }
    }
}

TEST (AudioPath, GainChangeRampsLinearlyAndZeroBlocksOnlyRetarget)
{
    BrevaloRoomProcessor p;
    set (p, "dryWet", 0.0f);
    // One block of 4800 samples settles the gain at unity before the change.
    p.prepareToPlay (48000.0, 4800);
    auto settleBuffer = constantBuffer (1, 4800, 1.0f);
    process (p, settleBuffer);
    ASSERT_FLOAT_EQ (settleBuffer.getSample (0, 4799), 1.0f);

    set (p, "outputGain", 12.0f);
    // A block of zero samples must take the new target without advancing the ramp, so the ramp
    // starts with the next real block.
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty); // takes the new target, advances nothing

    auto buffer = constantBuffer (1, 2400, 1.0f);
    process (p, buffer);
    // The checks imply a 2400-sample linear ramp (50 ms at 48 kHz): each sample moves by (target -
    // 1) / 2400, so with target about 3.981 sample 0 is about 1.00124, sample 1199 is halfway and
    // sample 2399 reaches the target.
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
    // Waits until the worker has finished a room, so the wet path plays a built response;
    // identical input channels must then give bit-identical outputs.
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
    // Both instances build the same room in prepareToPlay.
    BrevaloRoomProcessor oversized (BrevaloRoomProcessor::OscListening::off),
        regular (BrevaloRoomProcessor::OscListening::off);
    // Both instances get identical settings and the same announced block size, so any difference
    // can only come from how the 1000 samples are delivered.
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
        // 1000 = 15 * 64 + 40, so the final slice holds 40 samples.
        const auto n = std::min (64, 1000 - start);
        juce::AudioBuffer<float> part (2, n);
        for (int c = 0; c < 2; ++c)
            part.copyFrom (c, 0, input, c, start, n);
        process (regular, part);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (big.getSample (1, start + i), part.getSample (1, i)) << start + i;
    }
}

TEST (AudioPath, RoomsLandSafelyWhileTheHostRestartsAndPlays)
{
    // Builds finish on the worker at any moment while the host re-prepares, plays small
    // blocks and releases, as validators and DAWs do around every change of setup. The
    // convolution's loading must never interleave with the host's own calls into it.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    // The loop runs for three seconds of wall-clock time, so the number of rounds depends on the
    // machine; damping cycles through ten values from 0.3 to 2.1, and the sample rate alternates
    // each round to force re-preparation.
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
        // Releasing after every round lets a worker build finish while the processor is unprepared
        // as well as while it plays.
        p.releaseResources();
    }
}

namespace
{
/** Renders `input` (stereo) through `p` in blocks whose sizes cycle through `sizes`. */
juce::AudioBuffer<float> renderInBlocks (BrevaloRoomProcessor& p, const juce::AudioBuffer<float>& input,
                                         const std::vector<int>& sizes)
{
    // Views alias regions of out, so each block is processed in place; block sizes repeat by
    // modulo and the last block is clipped to what remains. Only two channels are handled.
    auto out = input;
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = 0; start < input.getNumSamples();)
    {
        const auto n = std::min (sizes[next++ % sizes.size()], input.getNumSamples() - start);
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start, n);
        p.processBlock (view, midi);
        start += n;
    }
    return out;
}

// A unit impulse on both channels at sample 0, so the output is the impulse response itself.
juce::AudioBuffer<float> impulseThenSilence (int samples)
{
    juce::AudioBuffer<float> b (2, samples);
    b.clear();
    b.setSample (0, 0, 1.0f);
    b.setSample (1, 0, 1.0f);
    return b;
}
} // namespace

// No waitFor here: the first 9600 samples (200 ms) of a full-wet impulse must already match
// buildRoomResponse within 1e-5, so the room has to be in place when prepareToPlay returns.
TEST (AudioPath, TheFirstBlockAfterPrepareAlreadySoundsInTheRoom)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "dryWet", 1.0f);
    p.prepareToPlay (48000.0, 512);
    const auto expected = buildRoomResponse (p.currentRoomSettings(), 48000.0).samples;
    auto out = renderInBlocks (p, impulseThenSilence (9600), { 512 });
    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (out.getSample (0, i), expected[static_cast<size_t> (i)], 1e-5f) << i;
}

TEST (AudioPath, OfflineRendersAreIdenticalWhateverTheHostsBlocks)
{
    // A fresh instance, a restored state, then as fast as possible: twice, cut differently.
    juce::MemoryBlock state;
    {
        BrevaloRoomProcessor source (BrevaloRoomProcessor::OscListening::off);
        set (source, "presetIndex", 2.0f);
        set (source, "dryWet", 0.6f);
        // The saved state carries preset 2 and mix 0.6 into every render below.
        source.getStateInformation (state);
    }
    auto input = noiseBuffer (2, 48000 * 10, 11);
    // The second pattern's sizes total 1870 samples per cycle and include sizes of 1 and 1024,
    // both below and at the announced maximum.
    const std::vector<std::vector<int>> cuts = { { 512 }, { 1, 7, 64, 441, 1024, 333 } };
    std::vector<juce::AudioBuffer<float>> bounces;
    for (const auto& sizes : cuts)
    {
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        p.setNonRealtime (true);
        p.prepareToPlay (48000.0, 1024);
        bounces.push_back (renderInBlocks (p, input, sizes));
    }
    // And a real-time render of the same state, which starts in its room just the same.
    {
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        p.prepareToPlay (48000.0, 256);
        bounces.push_back (renderInBlocks (p, input, { 256 }));
    }
    // Each render is compared exactly against the first, so offline with either cut and real time
    // must all agree to the bit.
    for (size_t k = 1; k < bounces.size(); ++k)
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (bounces[0].getSample (c, i), bounces[k].getSample (c, i)) << k << ", " << c << ":" << i;

    // A change of room before the first block of an offline render (automation arriving with
    // it) takes effect at that very block, a grid point.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    p.setNonRealtime (true);
    p.prepareToPlay (48000.0, 512);
    // Offline, the preset change must be built inside the next processBlock, raising the count by
    // exactly one.
    const auto builds = p.getCompletedBuildCount();
    set (p, "presetIndex", 3.0f);
    auto block = noiseBuffer (2, 512, 1);
    process (p, block);
    EXPECT_EQ (p.getCompletedBuildCount(), builds + 1) << "built in the block, not later";
    // A response longer than 5 s shows that the new preset, not the old room, was built.
    EXPECT_GT (p.latestFigures().lengthSeconds, 5.0);
}

TEST (AudioPath, NonFiniteInputIsSilencedBeforeTheRoom)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "presetIndex", 2.0f);
    p.prepareToPlay (48000.0, 512);
    auto input = noiseBuffer (2, 48000, 5);
    // NaN, +infinity and -infinity sit in different channels and blocks; only finiteness of the
    // whole output is checked.
    input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 700, std::numeric_limits<float>::infinity());
    input.setSample (0, 900, -std::numeric_limits<float>::infinity());
    const auto out = renderInBlocks (p, input, { 512 });
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (out.getSample (c, i))) << c << ":" << i;
}

TEST (AudioPath, BypassRampsBothWaysAndComesBackFromASilentRoom)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "dryWet", 1.0f);
    // Blocks of 480 samples are 10 ms at 48 kHz.
    p.prepareToPlay (48000.0, 480);
    juce::MidiBuffer midi;

    // Ring the room, then bypass: the output moves to the input over 10 ms, without a step.
    auto ring = renderInBlocks (p, noiseBuffer (2, 48000, 2), { 480 });
    // The largest sample-to-sample change over the last 0.1 s of ringing sets the scale a smooth
    // bypass ramp must stay within.
    float ownStep = 0.0f; // how far the room's own output moves from one sample to the next
    for (int i = 43200; i < 48000; ++i)
        ownStep = std::max (ownStep, std::abs (ring.getSample (0, i) - ring.getSample (0, i - 1)));
    float last = ring.getSample (0, 47999);
    auto dry = constantBuffer (2, 4800, 0.25f);
    // The largest jump, counted from the last ringing sample onwards, may exceed the room's own
    // step by at most 10 %.
    p.processBlockBypassed (dry, midi);
    float worstStep = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        worstStep = std::max (worstStep, std::abs (dry.getSample (0, i) - last));
        last = dry.getSample (0, i);
    }
    EXPECT_LE (worstStep, 1.1f * ownStep) << "a ramp, not a switch";
    // From sample 480 onwards the output must equal the 0.25 input exactly.
    for (int i = 480; i < 4800; ++i)
        ASSERT_EQ (dry.getSample (0, i), 0.25f) << "fully bypassed after 10 ms: the input untouched";

    // Back from bypass with silence in: nothing of the room before the bypass is replayed.
    auto silence = constantBuffer (2, 48000, 0.0f);
    // Exact zeros after bypass show that no tail stored from before the bypass is played back.
    const auto after = renderInBlocks (p, silence, { 480 });
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (after.getSample (0, i), 0.0f) << i;
}

TEST (AudioPath, TheTailIsConstantAndCoversTheLongestResponse)
{
    // The longest response there is: the Warehouse, cut at 20 s, after the longest
    // pre-delay. Every room reports the same tail, before and after preparing.
    BrevaloRoomProcessor longest (BrevaloRoomProcessor::OscListening::off);
    set (longest, "presetIndex", 9.0f);
    // Preset 9 with a 250 ms pre-delay gives the longest response, whose length must be exactly
    // kMaxResponseSeconds times the rate, e.g. 972000 samples at 48 kHz.
    set (longest, "preDelay", 250.0f);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const auto response = buildRoomResponse (longest.currentRoomSettings(), rate);
        EXPECT_EQ (static_cast<double> (response.samples.size()), ReverbAudioPath::kMaxResponseSeconds * rate) << rate;
    }
    EXPECT_DOUBLE_EQ (ReverbAudioPath::kMaxResponseSeconds, 20.25);

    for (const auto preset : { 0.0f, 9.0f }) // studio A: 1 s; warehouse: 20 s
    {
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        set (p, "presetIndex", preset);
        // The reported tail must not depend on the room, nor on whether prepareToPlay has run.
        EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), ReverbAudioPath::kMaxResponseSeconds) << preset;
        p.prepareToPlay (48000.0, 512);
        EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), ReverbAudioPath::kMaxResponseSeconds) << preset;
    }
}

TEST (AudioPath, AMicrophonePairHearsTheMeanOfTheInputsAndAMonoSetupHearsTheMeanOfThePair)
{
    // A centred (identical left and right) signal: the pair plays each microphone's room to
    // its own side at the level a single microphone would.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "dryWet", 1.0f);
    set (p, "micPair", 1.0f);
    p.prepareToPlay (48000.0, 512);
    const auto response = buildRoomResponse (p.currentRoomSettings(), 48000.0);
    // A microphone pair must produce a separate right response, which the right output is checked
    // against.
    ASSERT_FALSE (response.rightSamples.empty());
    const auto out = renderInBlocks (p, impulseThenSilence (9600), { 512 });
    for (int i = 0; i < 9600; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), response.samples[static_cast<size_t> (i)], 1e-5f) << i;
        ASSERT_NEAR (out.getSample (1, i), response.rightSamples[static_cast<size_t> (i)], 1e-5f) << i;
    }

    // A mono setup hears both microphones at once.
    BrevaloRoomProcessor mono (BrevaloRoomProcessor::OscListening::off);
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::mono());
    // The mono layout must be accepted so that the mono path, not the stereo one, is measured.
    ASSERT_TRUE (mono.setBusesLayout (layout));
    set (mono, "dryWet", 1.0f);
    set (mono, "micPair", 1.0f);
    mono.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> impulse (1, 9600);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    juce::MidiBuffer midi;
    // Twenty 480-sample views over the single channel; the output is checked against half the sum
    // of the two responses.
    for (int start = 0; start < 9600; start += 480)
    {
        juce::AudioBuffer<float> view (impulse.getArrayOfWritePointers(), 1, start, 480);
        mono.processBlock (view, midi);
    }
    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (
            impulse.getSample (0, i),
            0.5f * (response.samples[static_cast<size_t> (i)] + response.rightSamples[static_cast<size_t> (i)]), 1e-5f)
            << i;
}
