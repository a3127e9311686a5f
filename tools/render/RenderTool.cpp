#include "RenderTool.h"
#include "ParameterIds.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <unistd.h>

namespace nuvarel::render
{
bool exportRoomResponse (const std::vector<ParamSetting>& settings, double sampleRate, const juce::File& wavOut,
                         RoomResponse& response, juce::String& error)
{
    const auto tool = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("nuvarel-ir");
    juce::StringArray command { tool.getFullPathName(), "--sample-rate", juce::String (sampleRate, 6), "--out", wavOut.getFullPathName() };
    for (const auto& s : settings)
        command.addArray ({ "--param", s.id + "=" + juce::String (s.value, 9) });

    juce::ChildProcess process;
    if (! process.start (command))
    {
        error = "cannot run " + tool.getFullPathName();
        return false;
    }
    const auto output = process.readAllProcessOutput();
    if (process.getExitCode() != 0)
    {
        error = "nuvarel-ir failed: " + output.trim();
        return false;
    }
    response.info = juce::JSON::parse (output.trim());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (wavOut.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "cannot read the response nuvarel-ir wrote";
        return false;
    }
    juce::AudioBuffer<float> buffer (1, static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, false);
    response.ir.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + buffer.getNumSamples());
    response.sampleRate = reader->sampleRate;
    return true;
}

namespace
{
void drawProgress (double fraction, double elapsedSeconds)
{
    const int width = 30;
    const auto filled = static_cast<int> (fraction * width);
    const auto left = fraction > 0.0 ? elapsedSeconds * (1.0 - fraction) / fraction : 0.0;
    std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#') << std::string (static_cast<size_t> (width - filled), ' ')
              << "] " << juce::String (fraction * 100.0, 0) << "%  " << juce::String (left, 1) << " s left   " << std::flush;
}
} // namespace

bool renderAudio (const RenderJob& job, const juce::AudioBuffer<float>& input, double sampleRate,
                  juce::AudioBuffer<float>& output, juce::String& error)
{
    const auto channels = input.getNumChannels();
    auto plugin = nuvarel::host::loadPlugin (job.bundle, sampleRate, 512, error);
    if (plugin == nullptr)
        return false;

    juce::AudioProcessor::BusesLayout layout;
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in refused a " + set.getDescription() + " layout";
        return false;
    }
    for (const auto& s : job.settings)
        applySetting (*plugin, s);

    RoomResponse room;
    juce::TemporaryFile irFile (".wav");
    if (! exportRoomResponse (job.settings, sampleRate, irFile.getFile(), room, error))
        return false;

    plugin->setPlayConfigDetails (channels, channels, sampleRate, 512);
    plugin->prepareToPlay (sampleRate, 512);
    if (! waitUntilRoomIsInPlace (*plugin, room.ir, channels))
    {
        error = "the plug-in never switched to the room's impulse response";
        return false;
    }

    const auto tail = job.tailSeconds >= 0.0 ? static_cast<int> (std::round (job.tailSeconds * sampleRate))
                                             : static_cast<int> (room.ir.size());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const bool progressWanted = job.showProgress && ::isatty (2);
    bool progressShown = false;
    output = renderWithTail (*plugin, input, tail, [&] (double fraction) {
        const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
        if (progressWanted && (progressShown || (elapsed > 0.5 && fraction < 0.7)))
        {
            progressShown = true;
            drawProgress (fraction, elapsed);
        }
    });
    if (progressShown)
        std::cerr << "\n";
    plugin->releaseResources();
    return true;
}
} // namespace nuvarel::render
