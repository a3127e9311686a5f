/*
 * Renders one audio buffer through the hosted bundle and works out, without the plug-in, the
 * impulse response that the same settings produce. renderAudio loads the bundle, sets a mono or
 * stereo layout, and applies the settings in order. It then builds the room response for the
 * default tail length, prepares non-realtime, and renders. While rendering it can draw a progress
 * bar on stderr.
 */
#include "RenderTool.h"
#include "ParameterTable.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>
#include <unistd.h>

namespace nuvarel::render
{
bool roomResponseFor (const std::vector<ParamSetting>& settings, double sampleRate, RoomResponse& response,
                      juce::String& error)
{
    // Starts from the held defaults, so any parameter not named in `settings` keeps its default.
    auto values = nuvarel::heldDefaultParameterValues();
    for (const auto& s : settings)
    {
        const auto parameter = nuvarel::findParameter (s.id.toStdString());
        // Fails on an unknown ID or on a value that heldValue rejects. A later setting for the
        // same ID overwrites an earlier one, which matches the order applySetting is called in.
        const auto value = parameter ? nuvarel::heldValue (nuvarel::specOf (*parameter), s.value) : std::nullopt;
        if (! value)
        {
            error = "cannot set " + s.id + " to " + juce::String (s.value);
            return false;
        }
        values[nuvarel::indexOf (*parameter)] = *value;
    }
    // An empty sample vector is treated as failure, so a caller never gets a zero-length response.
    auto built = nuvarel::buildRoomResponse (nuvarel::RoomSettings::fromParameterValues (values), sampleRate);
    if (built.samples.empty())
    {
        error = "the room produced no impulse response";
        return false;
    }
    response.ir = std::move (built.samples);
    response.sampleRate = built.room.sampleRate;
    response.room = built.room;
    response.figures = built.figures;
    return true;
}

namespace
{
// The bar is 30 characters wide, and the estimate assumes a steady rate: at 25% after 2 s it shows
// 7 filled cells and 6.0 s left.
void drawProgress (double fraction, double elapsedSeconds)
{
    const int width = 30;
    const auto filled = static_cast<int> (fraction * width);
    const auto left = fraction > 0.0 ? elapsedSeconds * (1.0 - fraction) / fraction : 0.0;
    std::cerr << "\r[" << std::string (static_cast<size_t> (filled), '#')
              << std::string (static_cast<size_t> (width - filled), ' ') << "] " << juce::String (fraction * 100.0, 0)
              << "%  " << juce::String (left, 1) << " s left   " << std::flush;
}
} // namespace

bool renderAudio (const RenderJob& job, const juce::AudioBuffer<float>& input, double sampleRate,
                  juce::AudioBuffer<float>& output, juce::String& error)
{
    const auto channels = input.getNumChannels();
    // A block size of 512 matches kBlockSize in RenderSession, so no block exceeds what
    // prepareToPlay announces.
    auto plugin = nuvarel::host::loadPlugin (job.bundle, sampleRate, 512, error);
    if (plugin == nullptr)
        return false;

    juce::AudioProcessor::BusesLayout layout;
    // Any count other than 1 asks for stereo, and the same set is used for input and output, so
    // the output has the input's channel count.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    if (! plugin->setBusesLayout (layout))
    {
        error = "the plug-in refused a " + set.getDescription() + " layout";
        return false;
    }
    // The settings go in before prepareToPlay because the plug-in builds its room while preparing.
    // The bool that applySetting returns is ignored here; unknown IDs are caught by
    // roomResponseFor next.
    for (const auto& s : job.settings)
        applySetting (*plugin, s);

    RoomResponse room;
    // This is computed even when a tail is given, so settings the room layer rejects stop the
    // render before any audio is processed.
    if (! roomResponseFor (job.settings, sampleRate, room, error))
        return false;

    // An offline render: the plug-in builds its room while preparing and follows every
    // change at the block it happens in, so the same command always gives the same file.
    plugin->setNonRealtime (true);
    plugin->setPlayConfigDetails (channels, channels, sampleRate, 512);
    plugin->prepareToPlay (sampleRate, 512);

    // An explicit tail wins: 2.5 s at 48000 Hz gives 120000 samples. A negative value uses the
    // response's length in samples.
    const auto tail = job.tailSeconds >= 0.0 ? static_cast<int> (std::round (job.tailSeconds * sampleRate))
                                             : static_cast<int> (room.ir.size());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    // The bar is drawn only when stderr is a terminal. It starts only after 0.5 s while under 70%
    // done, so short renders never show it, and once started it keeps updating to 100%.
    const bool progressWanted = job.showProgress && ::isatty (2);
    bool progressShown = false;
    output = renderWithTail (*plugin, input, tail,
                             [&] (double fraction)
                             {
                                 const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;
                                 if (progressWanted && (progressShown || (elapsed > 0.5 && fraction < 0.7)))
                                 {
                                     progressShown = true;
                                     drawProgress (fraction, elapsed);
                                 }
                             });
    // Ends the carriage-returned bar line so later output starts on a fresh line.
    if (progressShown)
        std::cerr << "\n";
    // Called after rendering, so every block has been processed with the prepared state.
    plugin->releaseResources();
    return true;
}
} // namespace nuvarel::render
