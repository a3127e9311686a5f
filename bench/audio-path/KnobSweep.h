#pragma once
// A knob moved on the dense room while it plays, through processBlock, as a host's automation
// moves it: what the whole process costs, how soon the audio thread plays a room as new as
// each change, and the worst call. Beside it, in the same run, the same movement with the
// rebuilds as they once were (every change built at once, every build from nothing).

#include "AudioPace.h"
#include "BenchInput.h"
#include "BrevaloRoomProcessor.h"
#include "ParameterAccess.h"
#include "RealTimePriority.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace nuvarel::bench
{
struct KnobSweepFigures
{
    double cpuShare = 0.0;        // the process's CPU time over the wall time of the movement
    double worstCallBlocks = 0.0; // the audio thread's own CPU time, in blocks
    int changes = 0, builds = 0;
    double medianTaken = -1.0, worstTaken = -1.0; // seconds from a change to a room as new as it playing
};

/** `parameter` set every `changeEvery` seconds (0: never) to a new value, `first` + `step`
    times the change's number, over `seconds` of audio at `rate` in `block`-sample calls, on
    Warehouse with the late tail and the pair after kHistorySeconds of input. */
inline KnobSweepFigures sweepKnob (double rate, int block, const char* parameter, float first, float step,
                                   double changeEvery, bool economical, double seconds)
{
    auto processor = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    // Per build, in the order they start: the number of the newest change set by then (set
    // after the parameter, so a build may be counted one change older than it is).
    std::atomic<int> newestChange { -1 };
    std::array<std::atomic<int>, 256> startedWith {};
    std::atomic<int> started { 0 };
    processor->setBuildStartHookForTesting (
        [&]
        {
            const int n = started.fetch_add (1);
            startedWith[static_cast<std::size_t> (n) % startedWith.size()].store (newestChange.load());
        });
    processor->setRebuildEconomyForTesting (economical);
    setParamPlain (processor->apvts, "presetIndex", 9.0f);
    setParamPlain (processor->apvts, "lateTail", 1.0f);
    setParamPlain (processor->apvts, "micPair", 1.0f);
    setParamPlain (processor->apvts, "dryWet", 1.0f);
    setParamPlain (processor->apvts, parameter, first);
    processor->prepareToPlay (rate, kWarmUpBlock);

    std::vector<float> storage[kChannels] = { std::vector<float> (kWarmUpBlock), std::vector<float> (kWarmUpBlock) };
    float* channels[] = { storage[0].data(), storage[1].data() };
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    const auto play = [&] (int count)
    {
        fillInput (channels, position, count, false);
        juce::AudioBuffer<float> buffer (channels, kChannels, count);
        processor->processBlock (buffer, midi);
        position += count;
    };
    const auto history = static_cast<std::int64_t> (kHistorySeconds * rate);
    while (position < history)
        play (kWarmUpBlock);
    // The worker measures the room's acoustics once it has rested: a cost of its arrival.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! processor->latestFigures().acoustics.measured && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));

    KnobSweepFigures figures;
    struct Taken
    {
        double at;
        int change;
    };
    std::vector<double> changedAt;
    std::vector<Taken> taken;
    const double blockSeconds = block / rate;
    const auto calls = static_cast<int> (seconds / blockSeconds);
    changedAt.reserve (static_cast<std::size_t> (seconds / std::max (changeEvery, 0.01)) + 2);
    taken.reserve (changedAt.capacity() + 2);

    const RealTimePriority realTime;
    AudioPace pace (blockSeconds);
    const int buildsBefore = processor->getCompletedBuildCount();
    auto playing = processor->playingResponse();
    const double cpuStart = processCpuSeconds(), wallStart = wallSeconds();
    for (int k = 0; k < calls; ++k)
    {
        const double t = k * blockSeconds;
        if (changeEvery > 0.0 && t >= static_cast<double> (changedAt.size()) * changeEvery)
        {
            const auto n = static_cast<int> (changedAt.size());
            setParamPlain (processor->apvts, parameter, first + step * static_cast<float> (n + 1));
            newestChange.store (n);
            changedAt.push_back (wallSeconds());
        }
        const double before = threadCpuSeconds();
        play (block);
        figures.worstCallBlocks = std::max (figures.worstCallBlocks, (threadCpuSeconds() - before) / blockSeconds);
        if (processor->playingResponse() != playing)
        {
            playing = processor->playingResponse();
            const int built = processor->getCompletedBuildCount();
            taken.push_back (
                { wallSeconds(),
                  startedWith[static_cast<std::size_t> (std::max (0, built - 1)) % startedWith.size()].load() });
        }
        pace.waitForNextBlock();
    }
    figures.cpuShare = (processCpuSeconds() - cpuStart) / (wallSeconds() - wallStart);
    figures.builds = processor->getCompletedBuildCount() - buildsBefore;
    figures.changes = static_cast<int> (changedAt.size());

    // A change is heard once a room at least as new as it plays.
    std::vector<double> waits;
    for (std::size_t n = 0; n < changedAt.size(); ++n)
        for (const auto& room : taken)
            if (room.at >= changedAt[n] && room.change >= static_cast<int> (n))
            {
                waits.push_back (room.at - changedAt[n]);
                break;
            }
    if (! waits.empty())
    {
        std::sort (waits.begin(), waits.end());
        figures.medianTaken = waits[waits.size() / 2];
        figures.worstTaken = waits.back();
    }
    processor->releaseResources();
    return figures;
}

/** Every case side by side: today's rebuilds and, in the same run, as they once were. With
    `only` (a knob's parameter ID), that knob alone; with `onlyNow`, without the figure as before. */
inline void printKnobSweeps (double seconds, const std::string& only = {}, bool onlyNow = false)
{
    struct Case
    {
        const char* label;
        const char* parameter;
        float first, step;
    };
    const Case cases[] = {
        { "Damping", "damping", 1.0f, 0.002f },
        { "Size", "roomSize", 1.0f, 0.002f },
        { "Distance", "distance", 8.0f, 0.01f },
    };
    const std::pair<double, int> rates[] = { { 48000.0, 64 }, { 96000.0, 128 } };
    std::printf ("\nA knob moved on the dense room (Warehouse, late tail, pair) after %.0f s of input, %.0f s of audio "
                 "per case,\nthrough processBlock at the audio's pace; CPU is the whole process's, in %% of a core "
                 "(the machine is shared:\nread the columns side by side). 'taken' is from a change to a room at least "
                 "as new as it playing;\nthe early part is at full level %.0f ms after that. 'before': every change "
                 "built at once, each build from nothing.\n",
                 kHistorySeconds, seconds, ReverbAudioPath::kCrossfadeSeconds * 1000.0);
    std::printf ("%-9s %-13s %-8s | %8s %8s | %6s %6s | %18s %18s | %s\n", "knob", "rate/block", "every", "CPU now",
                 "before", "builds", "before", "taken now (p50/max)", "before (p50/max)", "worst call now/before");
    for (const auto& [rate, block] : rates)
    {
        if (only.empty())
        {
            const auto steady = sweepKnob (rate, block, "damping", 1.0f, 0.0f, 0.0, true, seconds);
            std::printf ("%-9s %5.0f kHz/%-4d %-8s | %7.1f%% %8s |\n", "(none)", rate / 1000.0, block, "steady",
                         steady.cpuShare * 100.0, "");
        }
        for (const auto& c : cases)
            for (double every : { 0.05, 0.25 })
            {
                if (! only.empty() && only != c.parameter)
                    continue;
                const auto now = sweepKnob (rate, block, c.parameter, c.first, c.step, every, true, seconds);
                const auto before = onlyNow
                                        ? KnobSweepFigures {}
                                        : sweepKnob (rate, block, c.parameter, c.first, c.step, every, false, seconds);
                // A moving position is followed on the audio thread, and built once it rests.
                const auto waits = [] (const KnobSweepFigures& f)
                {
                    char text[32];
                    if (f.worstTaken < 0.0)
                        std::snprintf (text, sizeof text, "%18s", "followed");
                    else
                        std::snprintf (text, sizeof text, "%7.0f/%4.0f ms     ", f.medianTaken * 1000.0,
                                       f.worstTaken * 1000.0);
                    return std::string (text);
                };
                std::printf ("%-9s %5.0f kHz/%-4d %5.2f s  | %7.1f%% %7.1f%% | %6d %6d | %s %s | %.3f / %.3f\n",
                             c.label, rate / 1000.0, block, every, now.cpuShare * 100.0, before.cpuShare * 100.0,
                             now.builds, before.builds, waits (now).c_str(), waits (before).c_str(),
                             now.worstCallBlocks, before.worstCallBlocks);
                std::fflush (stdout);
            }
    }
}
} // namespace nuvarel::bench
