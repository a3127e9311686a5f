// The plug-in as a DAW sees it: the built VST3 bundle, loaded through JUCE's hosting.
#include "ParameterTable.h"
#include "PluginHost.h"
#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
const juce::File kBundle (NUVAREL_BUILT_VST3);

std::unique_ptr<juce::AudioPluginInstance> load (double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto plugin = nuvarel::host::loadPlugin (kBundle, sampleRate, blockSize, error);
    EXPECT_NE (plugin, nullptr) << error;
    return plugin;
}

juce::AudioProcessorParameter& param (juce::AudioPluginInstance& plugin, const char* id)
{
    auto* p = nuvarel::host::findParameter (plugin, id);
    EXPECT_NE (p, nullptr) << id;
    return *p;
}
} // namespace

TEST (Host, IdentityCategoryAndParametersAsAHostSeesThem)
{
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (nuvarel::host::describePlugin (kBundle, description, error)) << error;
    EXPECT_EQ (description.name, "Nuvarel");
    EXPECT_EQ (description.manufacturerName, "Brevalo Audio");
    EXPECT_EQ (description.category, "Fx|Reverb");
    EXPECT_EQ (description.version, "0.1.0");
    EXPECT_FALSE (description.isInstrument);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const char* const names[] = { "Length",      "Width",       "Height",          "Source X",  "Source Y",
                                  "Source Z",    "Mic X",       "Mic Y",           "Mic Z",     "Size",
                                  "Distance",    "Dry/Wet",     "Output Gain",     "Damping",   "Order",
                                  "Preset",      "Perspective", "Expert Geometry", "Late Tail", "Mic Pair",
                                  "Mic Spacing", "Pre-Delay",   "Low Cut",         "High Cut",  "Response Level",
                                  "Listener",    "Head Yaw",    "Bypass" };
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 28) << "twenty-seven of ours, then the framework's bypass";
    for (int i = 0; i < 28; ++i)
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
    EXPECT_EQ (param (*plugin, "presetIndex").getCurrentValueAsText(), "Studio A");
    EXPECT_EQ (plugin->getLatencySamples(), 0);
}

TEST (Host, AcceptsMonoAndStereoOnly)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    using Set = juce::AudioChannelSet;
    const std::tuple<Set, Set, bool> cases[] = {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
    };
    for (const auto& [in, out, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), accepted) << in.getDescription();
        if (accepted)
            EXPECT_TRUE (plugin->setBusesLayout (layout)) << in.getDescription();
    }
}

TEST (Host, DryProcessingIsFiniteAndEqualsTheInput)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    param (*plugin, "dryWet").setValueNotifyingHost (0.0f);
    plugin->prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::Random random (9);
    for (int block = 0; block < 20; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const auto input = buffer;
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
            {
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
                ASSERT_FLOAT_EQ (buffer.getSample (c, i), input.getSample (c, i));
            }
    }
    plugin->releaseResources();
}

TEST (Host, StateSavedThroughTheHostRestores)
{
    juce::MemoryBlock saved;
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        param (*plugin, "presetIndex")
            .setValueNotifyingHost (param (*plugin, "presetIndex").getValueForText ("Cathedral"));
        param (*plugin, "distance").setValueNotifyingHost (0.8f);
        param (*plugin, "filterMode").setValueNotifyingHost (1.0f);
        plugin->getStateInformation (saved);
    }
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
    EXPECT_EQ (param (*restored, "presetIndex").getCurrentValueAsText(), "Cathedral");
    EXPECT_NEAR (param (*restored, "distance").getValue(), 0.8f, 1e-6);
    EXPECT_EQ (param (*restored, "filterMode").getCurrentValueAsText(), "Backstage");
}

TEST (Host, ADeeplyNestedSavedStateRestoresWithoutACrashAndChangesNothing)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    param (*plugin, "distance").setValueNotifyingHost (0.8f);
    juce::MemoryBlock before;
    plugin->getStateInformation (before);

    // The plug-in's own framing (magic, length, XML, zero) around 200,000 nested elements,
    // handed over as a host hands over a project's component state.
    juce::MemoryOutputStream xml;
    xml << "<?xml version=\"1.0\"?> <state><PARAM id=\"distance\" value=\"2.0\"/>";
    for (int i = 0; i < 200000; ++i)
        xml << "<n>";
    for (int i = 0; i < 200000; ++i)
        xml << "</n>";
    xml << "</state>";
    juce::MemoryBlock block;
    {
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (xml.getDataSize()) + 1);
        out.write (xml.getData(), xml.getDataSize());
        out.writeByte (0);
    }
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (block.toBase64Encoding());
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (hostState, wrapped);
    plugin->setStateInformation (wrapped.getData(), static_cast<int> (wrapped.getSize()));

    EXPECT_NEAR (param (*plugin, "distance").getValue(), 0.8f, 1e-6);
    juce::MemoryBlock after;
    plugin->getStateInformation (after);
    EXPECT_EQ (after, before) << "a refused block changes no setting";

    plugin->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 50; ++b)
    {
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i)));
    }
    plugin->releaseResources();
}

namespace
{
/** Runs nuvarel-ir with `args` into a temporary WAV and reads the response back. */
std::vector<float> exportedResponse (const juce::StringArray& args)
{
    const auto wav = juce::File::createTempFile (".wav");
    juce::ChildProcess tool;
    juce::StringArray command { NUVAREL_IR_TOOL };
    command.addArray (args);
    command.addArray ({ "--out", wav.getFullPathName() });
    EXPECT_TRUE (tool.start (command));
    const auto output = tool.readAllProcessOutput();
    EXPECT_EQ (tool.getExitCode(), 0u) << output;

    std::vector<float> samples;
    juce::WavAudioFormat format;
    if (auto* reader = format.createReaderFor (wav.createInputStream().release(), true))
    {
        std::unique_ptr<juce::AudioFormatReader> owned (reader);
        juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
        samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    }
    wav.deleteFile();
    return samples;
}

/** Feeds `input` (mono, copied to both channels) and returns the left output. */
std::vector<float> render (juce::AudioPluginInstance& plugin, const std::vector<float>& input, int blockSize = 512)
{
    std::vector<float> out (input.size());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t> (blockSize))
    {
        const auto n = static_cast<int> (std::min<size_t> (static_cast<size_t> (blockSize), input.size() - start));
        buffer.setSize (2, n, false, false, true);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, input[start + static_cast<size_t> (i)]);
        plugin.processBlock (buffer, midi);
        for (int i = 0; i < n; ++i)
            out[start + static_cast<size_t> (i)] = buffer.getSample (0, i);
    }
    return out;
}

float maxDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        worst = std::max (worst, std::abs (a[i] - b[i]));
    return worst;
}

/** Sends unit impulses (with a response's worth of silence between) until the plug-in's
    answer equals `expected`, giving the worker and the convolution's loader time. */
std::vector<float> impulseAnswerOnceSettled (juce::AudioPluginInstance& plugin, const std::vector<float>& expected)
{
    std::vector<float> impulse (expected.size(), 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> answer;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        answer = render (plugin, impulse);
        if (maxDifference (answer, expected) < 1e-4f)
            break;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    return answer;
}
} // namespace

TEST (Host, AnImpulseThroughTheBundleGivesTheExportedRoom)
{
    const auto ir = exportedResponse ({ "--param", "presetIndex=4", "--param", "filterMode=1" });
    ASSERT_GE (ir.size(), 48000u);

    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    param (*plugin, "presetIndex").setValueNotifyingHost (param (*plugin, "presetIndex").getValueForText ("Bathroom"));
    param (*plugin, "filterMode").setValueNotifyingHost (1.0f);
    param (*plugin, "dryWet").setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (48000.0, 512);

    // All wet: the answer to a unit impulse is the room's response itself (no direct sound).
    auto answer = impulseAnswerOnceSettled (*plugin, ir);
    EXPECT_LT (maxDifference (answer, ir), 1e-5f);

    // At 35 % the dry impulse stays at 0.65 and the room comes in at 0.35.
    param (*plugin, "dryWet").setValueNotifyingHost (0.35f);
    std::vector<float> expected (ir.size());
    for (size_t i = 0; i < ir.size(); ++i)
        expected[i] = 0.35f * ir[i] + (i == 0 ? 0.65f : 0.0f);
    answer = impulseAnswerOnceSettled (*plugin, expected);
    EXPECT_LT (maxDifference (answer, expected), 1e-5f);
    plugin->releaseResources();
}

TEST (Host, ChangingThePresetWhilePlayingSwitchesWithoutAClickOrABlock)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    param (*plugin, "dryWet").setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (48000.0, 256);

    const double blockSeconds = 256.0 / 48000.0;
    double worstCallSeconds = 0.0;
    float worstStepBefore = 0.0f, worstStepAfter = 0.0f, previous = 0.0f;
    float peakBefore = 0.0f, peakAfter = 0.0f;
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    long sample = 0;
    const int switchBlock = 400;
    for (int block = 0; block < 1200; ++block)
    {
        if (block == switchBlock)
            param (*plugin, "presetIndex")
                .setValueNotifyingHost (param (*plugin, "presetIndex").getValueForText ("Warehouse"));
        for (int i = 0; i < 256; ++i, ++sample)
        {
            const auto v =
                0.5f
                * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * static_cast<float> (sample) / 48000.0f);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        const auto start = juce::Time::getHighResolutionTicks();
        plugin->processBlock (buffer, midi);
        worstCallSeconds = std::max (
            worstCallSeconds, juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start));
        for (int i = 0; i < 256; ++i)
        {
            const auto v = buffer.getSample (0, i);
            ASSERT_TRUE (std::isfinite (v));
            const auto step = std::abs (v - previous);
            previous = v;
            if (block > 100 && block < switchBlock)
            {
                worstStepBefore = std::max (worstStepBefore, step);
                peakBefore = std::max (peakBefore, std::abs (v));
            }
            else if (block >= switchBlock)
            {
                worstStepAfter = std::max (worstStepAfter, step);
                peakAfter = std::max (peakAfter, std::abs (v));
            }
        }
        if (block % 20 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // let the worker and loader run
    }
    // A longer room rings louder, so steps are compared relative to each room's level: a
    // smooth output moves by a small fraction of its peak per sample (the input sine by
    // 2π * 220 / 48000 ≈ 0.029 of its own), a click by a large part of it.
    ASSERT_GT (peakBefore, 0.0f);
    ASSERT_GT (peakAfter, 0.0f);
    EXPECT_LT (worstStepAfter / peakAfter, 2.0f * worstStepBefore / peakBefore + 0.02f);
    RecordProperty ("worst_processBlock_fraction_of_block",
                    juce::String (worstCallSeconds / blockSeconds, 3).toStdString());
    EXPECT_LT (worstCallSeconds, 0.25) << "processBlock must never wait for a rebuild";
    plugin->releaseResources();
}

namespace
{
/** Plays `seconds` of `signal (sample)` through the plug-in in 480-sample blocks at about the
    pace of real time (the worker builds rooms while audio runs), calling `atBlock (block)`
    before each block. Returns the left output. */
template <typename Signal, typename AtBlock>
std::vector<float> playInRealTime (juce::AudioPluginInstance& plugin, double seconds, Signal&& signal,
                                   AtBlock&& atBlock)
{
    constexpr int kBlock = 480;
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const auto blocks = static_cast<int> (seconds * 48000.0 / kBlock);
    auto due = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        atBlock (b);
        for (int i = 0; i < kBlock; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, signal (static_cast<long> (b) * kBlock + i));
        plugin.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + kBlock);
        due += std::chrono::microseconds (10000);
        std::this_thread::sleep_until (due);
    }
    return out;
}

double energyDb (const std::vector<float>& x, double fromSeconds, double toSeconds)
{
    double e = 1e-30;
    for (auto i = static_cast<size_t> (fromSeconds * 48000.0); i < static_cast<size_t> (toSeconds * 48000.0); ++i)
        e += static_cast<double> (x[i]) * x[i];
    return 10.0 * std::log10 (e);
}
} // namespace

TEST (Host, ARoomChangeKeepsTheReverberationOfWhatWasPlayed)
{
    // An impulse into Concert Hall; 0.3 s later the damping moves by a hair, which gives a new
    // response for the same room. The sound already played must go on ringing as before.
    std::vector<float> runs[2];
    for (int changed = 0; changed < 2; ++changed)
    {
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        param (*plugin, "presetIndex")
            .setValueNotifyingHost (param (*plugin, "presetIndex").getValueForText ("Concert Hall"));
        param (*plugin, "dryWet").setValueNotifyingHost (1.0f);
        plugin->prepareToPlay (48000.0, 480);
        auto& damping = param (*plugin, "damping");
        const auto nudged = damping.getValueForText ("1.001");
        runs[changed] = playInRealTime (
            *plugin, 2.0, [] (long n) { return n == 4800 ? 1.0f : 0.0f; },
            [&] (int block)
            {
                if (changed == 1 && block == 40) // 0.3 s after the impulse
                    damping.setValueNotifyingHost (nudged);
            });
        plugin->releaseResources();
    }
    const auto steady = energyDb (runs[0], 0.5, 2.0);
    const auto withChange = energyDb (runs[1], 0.5, 2.0);
    std::printf ("energy 0.5-2 s: %.2f dB unchanged, %.2f dB with a room change at 0.4 s\n", steady, withChange);
    EXPECT_NEAR (withChange, steady, 3.0);
}

TEST (Host, AHundredSourceMovesASecondStayFiniteAndClickFree)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    param (*plugin, "expertMode").setValueNotifyingHost (1.0f);
    param (*plugin, "dryWet").setValueNotifyingHost (1.0f);
    plugin->prepareToPlay (48000.0, 480);
    auto& sourceX = param (*plugin, "sourceX");
    const auto sine = [] (long n)
    { return 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 220.0f * static_cast<float> (n) / 48000.0f); };

    // The positions' normalised values from the parameter's row, as the plug-in maps them.
    // Not through the host's text conversion: JUCE 8.0.6 takes a message-manager lock for it
    // and, on the message thread, destroys that lock's mutex still held, which ThreadSanitizer
    // keeps counting as held until its table of a thread's locks overflows.
    const auto& row = nuvarel::specOf (nuvarel::Param::sourceX);
    const juce::NormalisableRange<float> range (row.minimum, row.maximum, 0.0f, row.skew);

    // Two seconds still, so the room's answer to the tone is fully built up (its response is
    // one second long), then every 10 ms the source moves, for five seconds.
    const auto out = playInRealTime (*plugin, 7.0, sine,
                                     [&] (int block)
                                     {
                                         if (block >= 200)
                                             sourceX.setValueNotifyingHost (
                                                 range.convertTo0to1 (2.0f + 0.02f * static_cast<float> (block % 100)));
                                     });
    // Each room answers the tone with a tone of its own level and phase, so a clean change
    // moves no sample further than that tone does: level x 2 pi f / fs. A click does.
    const auto tonePerSample = 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0;
    const auto worstRatio = [&] (size_t from, size_t to)
    {
        double worst = 0.0;
        for (size_t start = from; start + 480 <= to; start += 480)
        {
            double level = 1e-9, step = 0.0;
            for (size_t i = start; i < start + 480; ++i)
            {
                level = std::max (level, static_cast<double> (std::abs (out[i])));
                step = std::max (step, static_cast<double> (std::abs (out[i] - out[i - 1])));
            }
            worst = std::max (worst, step / (level * tonePerSample));
        }
        return worst;
    };
    for (auto v : out)
        ASSERT_TRUE (std::isfinite (v));
    const auto still = worstRatio (60000, 96000);
    const auto moving = worstRatio (96000, out.size());
    std::printf ("largest step over the tone's own: %.2f still, %.2f while the source moves\n", still, moving);
    EXPECT_LT (moving, 2.0) << "a step beyond the signal's own is a click";
    plugin->releaseResources();
}
