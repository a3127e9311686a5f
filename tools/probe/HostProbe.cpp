// Loads the Nuvarel bundle through JUCE's VST3 hosting, as a DAW does, and prints what a
// host sees: identity, buses, parameters, and what comes out for a short test signal.
//
//   nuvarel-host-probe [PATH.vst3]

#include "ParameterTable.h"
#include "PluginHost.h"

#include <iostream>

namespace
{
// Tries one input bus and one output bus of the same set, mono and then stereo, and lists the
// descriptions the plug-in accepts, comma-separated. The result is empty if it accepts neither;
// mixed layouts such as mono in, stereo out are never tried.
juce::String describeLayouts (juce::AudioPluginInstance& plugin)
{
    juce::StringArray accepted;
    for (auto set : { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo() })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        if (plugin.checkBusesLayoutSupported (layout))
            accepted.add (set.getDescription());
    }
    return accepted.joinIntoString (", ");
}

// The bundle is described before it is loaded, and either failure exits with 2. The return value
// is 1 when any output sample is not finite, otherwise 0.
int run (const juce::File& bundle)
{
    juce::PluginDescription description;
    juce::String error;
    if (! nuvarel::host::describePlugin (bundle, description, error))
    {
        std::cerr << "nuvarel-host-probe: " << error << "\n";
        return 2;
    }

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    auto plugin = nuvarel::host::loadPlugin (bundle, sampleRate, blockSize, error);
    if (plugin == nullptr)
    {
        std::cerr << "nuvarel-host-probe: " << error << "\n";
        return 2;
    }

    std::cout << "bundle:   " << bundle.getFullPathName() << "\n"
              << "name:     " << description.name << "\n"
              << "vendor:   " << description.manufacturerName << "\n"
              << "version:  " << description.version << "\n"
              << "category: " << description.category << "\n"
              << "buses:    in \"" << plugin->getBus (true, 0)->getName() << "\", out \""
              << plugin->getBus (false, 0)->getName() << "\"; layouts accepted: " << describeLayouts (*plugin) << "\n"
              << "latency:  " << plugin->getLatencySamples() << " samples; tail " << plugin->getTailLengthSeconds()
              << " s\n"
              << "parameters (" << plugin->getParameters().size() << "):\n";

    int index = 0;
    for (auto* parameter : plugin->getParameters())
    {
        // The n-th hosted parameter is paired with the n-th table entry by position; any parameter
        // beyond the table's count is shown with an empty ID.
        const juce::String id = index < static_cast<int> (nuvarel::kNumParameters)
                                    ? nuvarel::kParameterTable[static_cast<size_t> (index)].id
                                    : "";
        // getText at 0 and at 1 shows the normalised ends of the range in the plug-in's own units.
        std::cout << "  " << juce::String (index++).paddedLeft (' ', 2) << "  " << id.paddedRight (' ', 12) << " "
                  << parameter->getName (40).paddedRight (' ', 16) << " range " << parameter->getText (0.0f, 40)
                  << " .. " << parameter->getText (1.0f, 40) << ", default "
                  << parameter->getText (parameter->getDefaultValue(), 40) << "\n";
    }

    // A one-second stereo test signal: a decaying 440 Hz tone with a click at the start.
    plugin->setPlayConfigDetails (2, 2, sampleRate, blockSize);
    plugin->prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    double inEnergy = 0.0, outEnergy = 0.0;
    float outPeak = 0.0f;
    bool finite = true;
    // Blocks of 512 are processed while start is below 48000, so the last block starts at 47616.
    const int totalSamples = static_cast<int> (sampleRate);
    for (int start = 0; start < totalSamples; start += blockSize)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto t = (start + i) / sampleRate;
            // The click is only at sample 0. The tone's envelope exp(-3t) falls from 0.5 to about
            // 0.025 by the end of the second.
            const auto v = static_cast<float> ((start + i == 0 ? 1.0 : 0.0)
                                               + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * t)
                                                     * std::exp (-3.0 * t));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
            // Input energy is counted once per frame because both channels are equal; the output
            // sums both channels times 0.5. This makes both RMS figures per-channel values.
            inEnergy += static_cast<double> (v) * v;
        }
        // processBlock works in place and overwrites the input with the output, which is why the
        // buffer is refilled every block.
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const auto v = buffer.getSample (c, i);
                // Once a single non-finite sample has been seen, finite stays false for the rest
                // of the run.
                finite = finite && std::isfinite (v);
                outPeak = std::max (outPeak, std::abs (v));
                outEnergy += static_cast<double> (v) * v * 0.5;
            }
    }
    plugin->releaseResources();

    std::cout << "test signal (1 s, 440 Hz, 48 kHz stereo): in RMS "
              << juce::String (std::sqrt (inEnergy / totalSamples), 4) << ", out RMS "
              << juce::String (std::sqrt (outEnergy / totalSamples), 4) << ", out peak " << juce::String (outPeak, 4)
              << ", all samples finite: " << (finite ? "yes" : "no") << "\n";
    return finite ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // JUCE stays initialised for the whole of main. A path given on the command line is resolved
    // against the working directory; otherwise the bundle comes from the NUVAREL_BUILT_VST3 build
    // macro.
    juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                 : nuvarel::host::defaultBundle (NUVAREL_BUILT_VST3);
    return run (bundle);
}
