// What the audio path costs: the plug-in's processBlock against zita-convolver running the
// same response, side by side in one run, on a dense response (Warehouse with the late tail
// and the microphone pair: two responses of some 17 s) and on the plug-in's default room, at
// 44.1 to 192 kHz and blocks of 32 to 1024 samples. Room changes go through the Damping
// parameter, as a host's automation does, and the processor's own worker builds them. What
// is measured and why: see AgainstZita.h; the table's columns are explained in the output.
// Then the time from a knob to the new room, per preset: its early part at full level, and
// the late part, which comes in at the largest partition's own pace.
//
// Last, a bypass switched on and off on the dense room: the worst call around it.
//
//   nuvarel-audio-path-bench [SECONDS_OF_AUDIO_PER_CASE [dense|default|both|binaural [kHz]]]
//   (default: 2 s, dense and default; "binaural" runs the head alone)
//   nuvarel-audio-path-bench bypass                                                  (the bypass alone)
//   nuvarel-audio-path-bench knob [SECONDS_PER_CASE [PARAMETER_ID [now]]]   (knobs moved on the dense room: CPU)

#include "AgainstZita.h"
#include "KnobSweep.h"
#include "BrevaloRoomProcessor.h"
#include "ParameterAccess.h"
#include "StartedThreads.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

using nuvarel::BrevaloRoomProcessor;

namespace
{
using namespace nuvarel::bench;

/** Damping flips between these in the changes case (the parameter's plain values). */
constexpr float kDampings[] = { 1.0f, 1.1f };

/** One plug-in instance, prepared for kWarmUpBlock so that the untimed warm-up runs in
    large blocks (a host may always send fewer samples than it announced), fully wet so its
    output is the convolution's and can be compared with zita's. */
class PluginSubject : public Subject
{
public:
    PluginSubject (int presetIndex, bool dense, double rate, bool binaural = false)
    {
        const auto before = heapBytes();
        workerThreads.watch();
        processor = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
        workerThreads.keepNew();
        nuvarel::setParamPlain (processor->apvts, "presetIndex", static_cast<float> (presetIndex));
        nuvarel::setParamPlain (processor->apvts, "lateTail", dense ? 1.0f : 0.0f);
        nuvarel::setParamPlain (processor->apvts, "micPair", dense && ! binaural ? 1.0f : 0.0f);
        nuvarel::setParamPlain (processor->apvts, "listener", binaural ? 1.0f : 0.0f);
        nuvarel::setParamPlain (processor->apvts, "damping", kDampings[0]);
        nuvarel::setParamPlain (processor->apvts, "dryWet", 1.0f);
        processor->prepareToPlay (rate, kWarmUpBlock); // builds the room: the first block plays it
        bytes = heapBytes() - before;
    }

    /** The idle worker measures a room's acoustics once it has rested (some seconds for a
        long pair at high rates): a cost of the room's arrival, not of playing it, so the
        steady figures start after it. */
    void settle() override
    {
        const auto deadline = std::chrono::steady_clock::now() + kRoomTimeout;
        while (! processor->latestFigures().acoustics.measured && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    double ownThreadsCpuSeconds() const override { return workerThreads.cpuSeconds(); }

    void fill (std::int64_t start, int count) override
    {
        float* channels[] = { storage[0].data(), storage[1].data() };
        fillInput (channels, start, count, false);
    }

    void process (int count) override
    {
        float* channels[] = { storage[0].data(), storage[1].data() };
        // Refers to the storage: no allocation in the timed calls.
        juce::AudioBuffer<float> buffer (channels, kChannels, count);
        processor->processBlock (buffer, midi);
    }

    const float* output (int channel) const override { return storage[static_cast<std::size_t> (channel)].data(); }

    /** Sets Damping as a host does; the processor's worker builds the room. */
    void requestRoomChange() override
    {
        buildsBefore = processor->getCompletedBuildCount();
        current = 1 - current;
        nuvarel::setParamPlain (processor->apvts, "damping", kDampings[current]);
    }

    /** A build ends after it has published its room. */
    bool roomChangeReady() const override { return processor->getCompletedBuildCount() != buildsBefore; }

    std::uint64_t playingResponse() const override { return processor->playingResponse(); }

    std::size_t engineBytes() const override { return processor->audioPathMemoryBytes(); }

    /** The response the processor plays, built again by the room layer for zita. */
    ResponseUnderTest response (const char* name, const char* description, double rate) const
    {
        auto built = nuvarel::SpatialRoomBuilder().build (processor->currentRoomSettings(), rate);
        const bool pair = ! built.rightSamples.empty();
        return { name, description, std::move (built.samples), std::move (built.rightSamples), pair };
    }

    std::size_t bytes = 0;

private:
    nuvarel::bench::StartedThreads workerThreads; // the processor's rebuild worker
    std::unique_ptr<BrevaloRoomProcessor> processor;
    juce::MidiBuffer midi;
    int current = 0;
    int buildsBefore = 0;
    std::vector<float> storage[kChannels] = { std::vector<float> (kWarmUpBlock), std::vector<float> (kWarmUpBlock) };
};

constexpr double kKnobRate = 48000.0;

std::unique_ptr<BrevaloRoomProcessor> preparedInstance (int presetIndex, int blockSize)
{
    auto processor = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    nuvarel::setParamPlain (processor->apvts, "presetIndex", static_cast<float> (presetIndex));
    nuvarel::setParamPlain (processor->apvts, "dryWet", 1.0f);
    // Builds the room synchronously: the first block already plays it.
    processor->prepareToPlay (kKnobRate, blockSize);
    return processor;
}
/** A bypass switched on and off again on the dense room after the response's whole length of
    history: the worst processBlock call around the two switches, in blocks, beside what one
    call clearing the convolution's whole history costs (as a bypass did in one call before). */
void bypassSwitch (double rate, int block)
{
    auto processor = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    nuvarel::setParamPlain (processor->apvts, "presetIndex", 9.0f);
    nuvarel::setParamPlain (processor->apvts, "lateTail", 1.0f);
    nuvarel::setParamPlain (processor->apvts, "micPair", 1.0f);
    nuvarel::setParamPlain (processor->apvts, "dryWet", 1.0f);
    processor->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (5);
    const auto fill = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < block; ++i)
                buffer.setSample (c, i, 0.1f * (random.nextFloat() - 0.5f));
    };
    const auto history = static_cast<std::int64_t> ((processor->latestFigures().lengthSeconds + 0.5) * rate);
    for (std::int64_t t = 0; t < history; t += block)
    {
        fill();
        processor->processBlock (buffer, midi);
    }
    const double blockSeconds = block / rate;
    double worst = 0.0;
    const auto timed = [&] (bool bypassed, int calls)
    {
        for (int n = 0; n < calls; ++n)
        {
            fill();
            const double before = threadCpuSeconds();
            if (bypassed)
                processor->processBlockBypassed (buffer, midi);
            else
                processor->processBlock (buffer, midi);
            worst = std::max (worst, (threadCpuSeconds() - before) / blockSeconds);
        }
    };
    const auto second = static_cast<int> (rate / block);
    timed (false, second / 10);
    const double playing = std::exchange (worst, 0.0);
    timed (true, second / 2);
    const double bypassed = std::exchange (worst, 0.0);
    timed (false, second / 10);
    const double back = std::exchange (worst, 0.0);
    worst = std::max ({ playing, bypassed, back });

    nuvarel::ReverbAudioPath path;
    path.prepare (rate, block, 2, {});
    double wholeClear = 1.0e9;
    for (int round = 0; round < 3; ++round)
    {
        const double before = threadCpuSeconds();
        path.release(); // the convolution's whole history at once
        wholeClear = std::min (wholeClear, threadCpuSeconds() - before);
    }
    std::printf ("%6.1f kHz, %4d-sample blocks: worst call around a bypass on and off %.3f block (playing %.3f, "
                 "bypassed %.3f, back %.3f); the convolution's history cleared in one call: %.3f block\n",
                 rate / 1000.0, block, worst, playing, bypassed, back, wholeClear / blockSeconds);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc == 2 && std::string (argv[1]) == "bypass")
    {
        std::printf ("bypass on the dense room after its whole length of history (goal: worst call <= 0.25 block):\n");
        bypassSwitch (48000.0, 64);
        bypassSwitch (192000.0, 256);
        return 0;
    }
    if (argc >= 2 && std::string (argv[1]) == "knob")
    {
        printKnobSweeps (argc >= 3 ? std::clamp (std::atof (argv[2]), 1.0, 60.0) : 4.0, argc >= 4 ? argv[3] : "",
                         argc >= 5 && std::string (argv[4]) == "now");
        return 0;
    }
    const BenchArguments arguments (argc, argv);
    if (! arguments.valid())
    {
        std::fprintf (
            stderr,
            "usage: nuvarel-audio-path-bench [SECONDS_OF_AUDIO_PER_CASE [dense|default|both|binaural [kHz]]]\n");
        return 2;
    }
    std::printf ("The plug-in's processBlock (stereo, fully wet, real-time mode: its worker builds the rooms) against\n"
                 "zita-convolver on the same response. A pair's two microphones hear the mean of the inputs, and so\n"
                 "does zita.\n");
    printLegend (arguments.seconds);

    const struct
    {
        const char* name;
        const char* description;
        int preset;
        bool dense;
        bool binaural;
    } responses[] = {
        { "dense", "Warehouse + late tail + mic pair (two responses), Damping 1.00 / 1.10", 9, true, false },
        { "default", "the plug-in's default room (one response on both channels), Damping 1.00 / 1.10", 0, false,
          false },
        { "binaural", "Warehouse + late tail, a head (two ears) and its dry path, Damping 1.00 / 1.10", 9, true, true },
    };

    Goals goals;
    for (const auto& r : responses)
        for (const auto& [rate, blocks] : arguments.cases)
        {
            if (! arguments.runs (r.name))
                continue;
            PluginSubject subject (r.preset, r.dense, rate, r.binaural), twin (r.preset, r.dense, rate, r.binaural);
            if (! runRate (subject, twin, subject.response (r.name, r.description, rate), rate, blocks,
                           arguments.seconds, subject.bytes, goals))
                return 1;
        }
    goals.printSummary();

    // Knob to ear: from a preset change to its room at full level in the output. The worker
    // finds the change and builds (measured here, real time, per preset); the audio thread
    // takes the response at its next block and fades it in over the cross-fade.
    // The largest level comes in at the first output block its own pipeline of work makes: at
    // most three of its partitions after the room is taken.
    const auto lateWait = 3.0 * nuvarel::PartitionLayout::maxPartitionFor (kKnobRate) / kKnobRate;
    std::printf ("\nknob to ear at 48 kHz, 64-sample blocks: change -> built (measured) + one block + %.0f ms fade for "
                 "the early part; the late part at most %.0f ms later\n",
                 nuvarel::ReverbAudioPath::kCrossfadeSeconds * 1000.0, lateWait * 1000.0);
    double worstTotal = 0.0;
    for (int preset = 0; preset < nuvarel::kNumPresets; ++preset)
    {
        auto processor = preparedInstance (preset == 0 ? 1 : 0, 64);
        double worstBuild = 0.0;
        for (int round = 0; round < 5; ++round)
        {
            // A change from rest: one right after a build waits for the live builds' spacing.
            std::this_thread::sleep_for (
                std::chrono::duration<double> (nuvarel::BuildScheduler::kLiveBuildSpacingSeconds + 0.05));
            const auto before = processor->getCompletedBuildCount();
            const auto start = wallSeconds();
            nuvarel::setParamPlain (processor->apvts, "presetIndex",
                                    static_cast<float> (round % 2 == 0 ? preset : (preset == 0 ? 1 : 0)));
            while (processor->getCompletedBuildCount() == before)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (round % 2 == 0)
                worstBuild = std::max (worstBuild, wallSeconds() - start);
        }
        const auto total = worstBuild + 64.0 / kKnobRate + nuvarel::ReverbAudioPath::kCrossfadeSeconds;
        worstTotal = std::max (worstTotal, total);
        std::printf ("%-15s built after %6.1f ms (worst of 3), early part at full level after %6.1f ms, late part "
                     "by %6.1f ms\n",
                     nuvarel::kPresetDisplayNames[static_cast<size_t> (preset)], worstBuild * 1000.0, total * 1000.0,
                     (total + lateWait) * 1000.0);
    }
    std::printf ("worst knob to ear: %.1f ms (early part), %.1f ms (late part)\n", worstTotal * 1000.0,
                 (worstTotal + lateWait) * 1000.0);

    std::printf ("\nbypass on the dense room after its whole length of history (goal: worst call <= 0.25 block):\n");
    bypassSwitch (48000.0, 64);
    bypassSwitch (192000.0, 256);
    return 0;
}
