// nuvarel-bounce-speed: how fast an offline bounce runs while the room is automated.
// Concert Hall with the late tail, 48 kHz stereo noise in blocks of 480 samples, in the
// processor itself. Prints the speed against real time and the number of room builds:
// without automation; Damping given a new value in every block (100 times a second: rooms
// built on the offline grid); Distance given one in every block (5 m/s: a moving microphone,
// followed without builds); and a build forced at every block, as offline renders built
// before the grid.
//   nuvarel-bounce-speed [SECONDS]   (default 4)
#include "BrevaloRoomProcessor.h"
#include "ParameterAccess.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace
{
struct Result
{
    double wallSeconds = 0.0;
    int builds = 0;
};

enum class Automation
{
    none,
    damping,
    distance,
    buildEveryBlock
};

Result bounce (double audioSeconds, Automation automation)
{
    constexpr double kRate = 48000.0;
    constexpr int kBlock = 480;
    nuvarel::BrevaloRoomProcessor p (nuvarel::BrevaloRoomProcessor::OscListening::off);
    nuvarel::setParamPlain (p.apvts, "presetIndex", 2.0f); // Concert Hall
    nuvarel::setParamPlain (p.apvts, "lateTail", 1.0f);
    p.setNonRealtime (true);
    p.prepareToPlay (kRate, kBlock);
    const auto buildsBefore = p.getCompletedBuildCount();

    juce::Random random (1);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const auto blocks = static_cast<int> (audioSeconds * kRate / kBlock);
    const auto started = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        const auto along = static_cast<float> (b) / static_cast<float> (blocks);
        if (automation == Automation::damping || automation == Automation::buildEveryBlock)
            nuvarel::setParamPlain (p.apvts, "damping", 0.8f + 0.4f * along);
        if (automation == Automation::distance)
            nuvarel::setParamPlain (p.apvts, "distance", 3.0f + 5.0f * static_cast<float> (audioSeconds) * along);
        if (automation == Automation::buildEveryBlock)
            p.requestRebuild();
        p.processBlock (buffer, midi);
    }
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    return { wall, p.getCompletedBuildCount() - buildsBefore };
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atof (argv[1]) : 4.0;
    if (! (seconds > 0.0 && seconds <= 600.0))
    {
        std::fprintf (stderr, "usage: nuvarel-bounce-speed [SECONDS (0-600]]\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    struct Case
    {
        Automation automation;
        const char* name;
    };
    for (const auto& c :
         { Case { Automation::none, "no automation" }, Case { Automation::damping, "Damping, on the grid" },
           Case { Automation::distance, "Distance, followed" },
           Case { Automation::buildEveryBlock, "a build every block" } })
    {
        const auto r = bounce (seconds, c.automation);
        std::printf ("%-22s %.1f s of audio in %.2f s: %5.1f x real time, %d builds\n", c.name, seconds, r.wallSeconds,
                     seconds / r.wallSeconds, r.builds);
    }
    return 0;
}
