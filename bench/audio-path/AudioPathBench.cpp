// What the audio path costs: the plug-in's processBlock (stereo, 48 kHz) with the rooms'
// impulse responses, against zita-convolver running the same responses with zero latency.
// Prints per case: CPU time per second of audio (share of one core), the ratio plug-in /
// zita, and the worst single call relative to the block's duration.
//
//   nuvarel-audio-path-bench [SECONDS_OF_AUDIO_PER_CASE]

#include "ParameterAccess.h"
#include "BrevaloRoomProcessor.h"

using nuvarel::BrevaloRoomProcessor;
using nuvarel::setParamPlain;

#include <zita-convolver.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

namespace
{
constexpr double kRate = 48000.0;

double processCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double> (t.tv_sec) + t.tv_nsec * 1e-9;
}

double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Figures
{
    double cpuShare = 0.0;     // CPU seconds per second of audio
    double worstFraction = 0.0; // worst call / block duration
};

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
}

Figures measurePlugin (BrevaloRoomProcessor& processor, int blockSize, double seconds)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    const auto blocks = static_cast<int> (seconds * kRate / blockSize);
    const auto blockSeconds = blockSize / kRate;
    double worst = 0.0;
    const auto cpuStart = processCpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        fillNoise (buffer, random);
        const auto start = wallSeconds();
        processor.processBlock (buffer, midi);
        worst = std::max (worst, wallSeconds() - start);
    }
    const auto cpu = processCpuSeconds() - cpuStart;
    return { cpu / (blocks * blockSeconds), worst / blockSeconds };
}

Figures measureZita (const std::vector<float>& ir, int blockSize, double seconds)
{
    Convproc convolver;
    const auto quantum = static_cast<uint32_t> (blockSize);
    // Zero latency: the smallest partition equals the block (zita's floor is 64).
    const auto minPart = std::max<uint32_t> (64, quantum);
    if (convolver.configure (2, 2, static_cast<uint32_t> (ir.size()), quantum, minPart, Convproc::MAXPART, 0.0f) != 0)
        return { -1.0, -1.0 };
    auto data = ir;
    convolver.impdata_create (0, 0, 1, data.data(), 0, static_cast<int32_t> (data.size()));
    convolver.impdata_create (1, 1, 1, data.data(), 0, static_cast<int32_t> (data.size()));
    if (convolver.start_process (0, 0) != 0)
        return { -1.0, -1.0 };

    juce::Random random (1);
    const auto blocks = static_cast<int> (seconds * kRate / blockSize);
    const auto blockSeconds = blockSize / kRate;
    double worst = 0.0;
    const auto cpuStart = processCpuSeconds();
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
        {
            auto* in = convolver.inpdata (static_cast<uint32_t> (c));
            for (int i = 0; i < blockSize; ++i)
                in[i] = random.nextFloat() - 0.5f;
        }
        const auto start = wallSeconds();
        convolver.process (true); // synchronous: every partition level finishes in the call
        worst = std::max (worst, wallSeconds() - start);
    }
    const auto cpu = processCpuSeconds() - cpuStart;
    convolver.stop_process();
    convolver.cleanup();
    return { cpu / (blocks * blockSeconds), worst / blockSeconds };
}

/** Prepares the processor with the preset and waits until its convolution runs the room:
    the answer to an impulse must match the start of the room's response. */
std::vector<float> prepareRoom (BrevaloRoomProcessor& processor, int presetIndex, int blockSize)
{
    setParamPlain (processor.apvts, "presetIndex", static_cast<float> (presetIndex));
    setParamPlain (processor.apvts, "dryWet", 1.0f);
    processor.prepareToPlay (kRate, blockSize);

    const auto ir = nuvarel::buildRoomResponse (processor.currentRoomSettings(), kRate).samples;

    const int checked = 9600, lead = 4800;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int attempt = 0; attempt < 500; ++attempt)
    {
        std::vector<float> answer;
        const auto total = lead + checked;
        for (int start = 0; start < total; start += blockSize)
        {
            buffer.clear();
            if (start <= lead && lead < start + blockSize)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, lead - start, 1.0f);
            processor.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
                answer.push_back (buffer.getSample (0, i));
        }
        float worst = 0.0f;
        for (int i = 0; i < checked; ++i)
            worst = std::max (worst, std::abs (answer[static_cast<size_t> (lead + i)] - ir[static_cast<size_t> (i)]));
        if (worst < 1e-4f)
            return ir;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    std::fprintf (stderr, "warning: the room never arrived in the convolution\n");
    return ir;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const double seconds = argc > 1 ? std::atof (argv[1]) : 5.0;
    const std::pair<int, const char*> rooms[] = { { 0, "Studio A" }, { 2, "Concert Hall" }, { 3, "Cathedral" }, { 9, "Warehouse" } };

    std::printf ("audio path, stereo, 48 kHz, %.1f s of audio per case; CPU = share of one core\n", seconds);
    std::printf ("%-13s %6s %8s | %10s %10s | %10s %10s | %7s\n", "room", "block", "IR (s)", "plugin CPU", "worst/blk",
                 "zita CPU", "worst/blk", "ratio");
    for (const auto& [preset, name] : rooms)
    {
        for (int blockSize : { 64, 256, 1024 })
        {
            BrevaloRoomProcessor processor (BrevaloRoomProcessor::OscListening::off);
            const auto ir = prepareRoom (processor, preset, blockSize);
            const auto plugin = measurePlugin (processor, blockSize, seconds);
            const auto zita = measureZita (ir, blockSize, seconds);
            std::printf ("%-13s %6d %8.2f | %9.1f%% %10.2f | %9.1f%% %10.2f | %7.1f\n", name, blockSize, ir.size() / kRate,
                         plugin.cpuShare * 100.0, plugin.worstFraction, zita.cpuShare * 100.0, zita.worstFraction,
                         zita.cpuShare > 0.0 ? plugin.cpuShare / zita.cpuShare : 0.0);
            std::fflush (stdout);
        }
    }
    return 0;
}
