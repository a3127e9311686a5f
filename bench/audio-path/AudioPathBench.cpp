// What the audio path costs: the plug-in's processBlock (stereo, 48 kHz) with the rooms'
// impulse responses, against zita-convolver running the same responses with zero latency
// in synchronous mode (every partition level finishes inside the call), side by side in
// one run. Prints per case: CPU time of the whole process per second of audio (share of
// one core), the median and worst single call relative to the block's duration, the ratio
// plug-in / zita, and how far the two outputs differ; then eight instances at once, and
// the memory one instance holds.
//
//   nuvarel-audio-path-bench [SECONDS_OF_AUDIO_PER_CASE]

#include "BenchClocks.h"
#include "BrevaloRoomProcessor.h"
#include "ParameterAccess.h"

#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

using nuvarel::BrevaloRoomProcessor;

namespace
{
using nuvarel::bench::processCpuSeconds;
using nuvarel::bench::wallSeconds;

constexpr double kRate = 48000.0;

struct Figures
{
    double cpuShare = 0.0;       // CPU seconds per second of audio
    double medianFraction = 0.0; // median call / block duration
    double worstFraction = 0.0;  // worst call / block duration
    std::vector<float> lastOutput;
};

/** Runs `process (block)` once per block of `blockSize` samples of the same noise, timing each call. */
template <typename Process>
Figures measure (int blockSize, double seconds, Process&& process)
{
    juce::Random random (1);
    const auto blocks = static_cast<int> (seconds * kRate / blockSize);
    std::vector<double> calls;
    calls.reserve (static_cast<size_t> (blocks));
    const auto cpuStart = processCpuSeconds();
    for (int b = 0; b < blocks; ++b)
        calls.push_back (process (random, b == blocks - 1));
    const auto cpu = processCpuSeconds() - cpuStart;
    const auto blockSeconds = blockSize / kRate;
    std::sort (calls.begin(), calls.end());
    Figures f;
    f.cpuShare = cpu / (blocks * blockSeconds);
    f.medianFraction = calls[calls.size() / 2] / blockSeconds;
    f.worstFraction = calls.back() / blockSeconds;
    return f;
}

Figures measurePlugin (std::vector<std::unique_ptr<BrevaloRoomProcessor>>& instances, int blockSize, double seconds)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    Figures f;
    auto figures =
        measure (blockSize, seconds,
                 [&] (juce::Random& random, bool last)
                 {
                     double worst = 0.0;
                     for (auto& processor : instances)
                     {
                         for (int c = 0; c < 2; ++c)
                             for (int i = 0; i < blockSize; ++i)
                                 buffer.setSample (c, i, random.nextFloat() - 0.5f);
                         const auto start = wallSeconds();
                         processor->processBlock (buffer, midi);
                         worst = std::max (worst, wallSeconds() - start);
                     }
                     if (last)
                         f.lastOutput.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
                     return worst;
                 });
    figures.lastOutput = f.lastOutput;
    return figures;
}

Figures measureZita (const std::vector<float>& ir, int numInstances, int blockSize, double seconds)
{
    // Zita reads only what it needs: give it the response up to its last sound.
    auto end = ir.size();
    while (end > 1 && ir[end - 1] == 0.0f)
        --end;
    std::vector<float> data (ir.begin(), ir.begin() + static_cast<long> (end));

    std::vector<std::unique_ptr<Convproc>> convolvers;
    for (int k = 0; k < numInstances; ++k)
    {
        auto convolver = std::make_unique<Convproc>();
        const auto quantum = static_cast<uint32_t> (blockSize);
        // Zero latency: the smallest partition equals the block (zita's floor is 64).
        const auto minPart = std::max<uint32_t> (64, quantum);
        if (convolver->configure (2, 2, static_cast<uint32_t> (data.size()), quantum, minPart, Convproc::MAXPART, 0.0f)
            != 0)
            return { -1.0, -1.0, -1.0, {} };
        convolver->impdata_create (0, 0, 1, data.data(), 0, static_cast<int32_t> (data.size()));
        convolver->impdata_create (1, 1, 1, data.data(), 0, static_cast<int32_t> (data.size()));
        if (convolver->start_process (0, 0) != 0)
            return { -1.0, -1.0, -1.0, {} };
        // Its level threads must be running before the clock starts.
        for (int i = 0; convolver->state() != Convproc::ST_PROC && i < 100; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        convolvers.push_back (std::move (convolver));
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (50));

    Figures f;
    auto figures =
        measure (blockSize, seconds,
                 [&] (juce::Random& random, bool last)
                 {
                     double worst = 0.0;
                     for (auto& convolver : convolvers)
                     {
                         for (int c = 0; c < 2; ++c)
                         {
                             auto* in = convolver->inpdata (static_cast<uint32_t> (c));
                             for (int i = 0; i < blockSize; ++i)
                                 in[i] = random.nextFloat() - 0.5f;
                         }
                         const auto start = wallSeconds();
                         convolver->process (true); // synchronous: every partition level finishes in the call
                         worst = std::max (worst, wallSeconds() - start);
                         if (last)
                             f.lastOutput.assign (convolver->outdata (0), convolver->outdata (0) + blockSize);
                     }
                     return worst;
                 });
    for (auto& convolver : convolvers)
    {
        convolver->stop_process();
        convolver->cleanup();
    }
    figures.lastOutput = f.lastOutput;
    return figures;
}

std::unique_ptr<BrevaloRoomProcessor> preparedInstance (int presetIndex, int blockSize)
{
    auto processor = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    nuvarel::setParamPlain (processor->apvts, "presetIndex", static_cast<float> (presetIndex));
    nuvarel::setParamPlain (processor->apvts, "dryWet", 1.0f);
    // Builds the room synchronously: the first block already plays it.
    processor->prepareToPlay (kRate, blockSize);
    return processor;
}

double relativeDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double worst = 0.0, peak = 1e-30;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
    {
        worst = std::max (worst, static_cast<double> (std::abs (a[i] - b[i])));
        peak = std::max (peak, static_cast<double> (std::abs (b[i])));
    }
    return worst / peak;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 1 ? std::atof (argv[1]) : 5.0;
    const std::pair<int, const char*> rooms[] = {
        { 0, "Studio A" }, { 2, "Concert Hall" }, { 3, "Cathedral" }, { 9, "Warehouse" }
    };

    std::printf ("audio path, stereo, 48 kHz, %.1f s of audio per case; CPU = share of one core, all threads\n",
                 seconds);
    std::printf ("%-13s %5s %4s %7s | %8s %7s %7s | %8s %7s %7s | %6s %8s\n", "room", "block", "inst", "IR (s)",
                 "plug CPU", "median", "worst", "zita CPU", "median", "worst", "ratio", "differ");
    for (const auto& [preset, name] : rooms)
    {
        for (int blockSize : { 64, 256, 1024 })
        {
            for (int numInstances : { 1, 8 })
            {
                if (numInstances > 1 && preset != 9)
                    continue; // the scaling check uses the longest room only
                std::vector<std::unique_ptr<BrevaloRoomProcessor>> instances;
                for (int k = 0; k < numInstances; ++k)
                    instances.push_back (preparedInstance (preset, blockSize));
                const auto ir = nuvarel::buildRoomResponse (instances[0]->currentRoomSettings(), kRate).samples;
                const auto plugin = measurePlugin (instances, blockSize, seconds);
                const auto zita = measureZita (ir, numInstances, blockSize, seconds);
                std::printf ("%-13s %5d %4d %7.2f | %7.2f%% %7.3f %7.3f | %7.2f%% %7.3f %7.3f | %6.2f %8.1e\n", name,
                             blockSize, numInstances, ir.size() / kRate, plugin.cpuShare * 100.0, plugin.medianFraction,
                             plugin.worstFraction, zita.cpuShare * 100.0, zita.medianFraction, zita.worstFraction,
                             zita.cpuShare > 0.0 ? plugin.cpuShare / zita.cpuShare : 0.0,
                             numInstances == 1 ? relativeDifference (plugin.lastOutput, zita.lastOutput) : 0.0);
                std::fflush (stdout);
                if (preset == 9 && blockSize == 64 && numInstances == 1)
                    std::printf ("memory per instance for a 20 s room: %.1f MB of delay lines and work areas\n",
                                 instances[0]->audioPathMemoryBytes() / 1.0e6);
            }
        }
    }

    // Knob to ear: from a preset change to its room at full level in the output. The worker
    // finds the change and builds (measured here, real time, per preset); the audio thread
    // takes the response at its next block and fades it in over the cross-fade.
    std::printf ("\nknob to ear at 48 kHz, 64-sample blocks: change -> built (measured) + one block + %.0f ms fade\n",
                 nuvarel::ReverbAudioPath::kCrossfadeSeconds * 1000.0);
    double worstTotal = 0.0;
    for (int preset = 0; preset < nuvarel::kNumPresets; ++preset)
    {
        auto processor = preparedInstance (preset == 0 ? 1 : 0, 64);
        double worstBuild = 0.0;
        for (int round = 0; round < 5; ++round)
        {
            const auto before = processor->getCompletedBuildCount();
            const auto start = wallSeconds();
            nuvarel::setParamPlain (processor->apvts, "presetIndex",
                                    static_cast<float> (round % 2 == 0 ? preset : (preset == 0 ? 1 : 0)));
            while (processor->getCompletedBuildCount() == before)
                std::this_thread::sleep_for (std::chrono::microseconds (100));
            if (round % 2 == 0)
                worstBuild = std::max (worstBuild, wallSeconds() - start);
        }
        const auto total = worstBuild + 64.0 / kRate + nuvarel::ReverbAudioPath::kCrossfadeSeconds;
        worstTotal = std::max (worstTotal, total);
        std::printf ("%-15s built after %6.1f ms (worst of 3), full level after %6.1f ms\n",
                     nuvarel::kPresetDisplayNames[static_cast<size_t> (preset)], worstBuild * 1000.0, total * 1000.0);
    }
    std::printf ("worst knob to ear: %.1f ms\n", worstTotal * 1000.0);
    return 0;
}
