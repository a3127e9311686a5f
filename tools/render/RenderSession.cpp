/*
 * Turns command-line values into normalised hosted-parameter values and pushes audio through the
 * plug-in. renderWithTail copies the input into a silent buffer that is longer by the tail, and
 * processInBlocks streams it through processBlock in place. The caller must set the plug-in's
 * layout and call prepareToPlay before rendering.
 */
#include "RenderSession.h"

namespace nuvarel::render
{
namespace
{
// No block handed to processBlock is longer than this, whatever the file's length.
constexpr int kBlockSize = 512;

// These IDs take a plain index, which applySetting converts to a normalised step rather than
// parsing it as text.
bool isChoice (const juce::String& id) { return id == "presetIndex" || id == "filterMode"; }

// Copies each slice into a separate block, processes it, and copies it back over the same samples,
// so `audio` ends up holding the wet signal. An empty MIDI buffer is reused for every block.
void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                      const std::function<void (double)>& progress = {})
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (audio.getNumChannels(), kBlockSize);
    const auto total = audio.getNumSamples();
    for (int start = 0; start < total; start += kBlockSize)
    {
        // The last block is the remainder: 1000 samples give blocks of 512 and 488, with progress
        // reported as 0.512 and then 1.0. A buffer with no samples processes nothing and reports
        // no progress.
        const auto n = std::min (kBlockSize, total - start);
        block.setSize (audio.getNumChannels(), n, false, false, true);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            block.copyFrom (c, 0, audio, c, start, n);
        plugin.processBlock (block, midi);
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.copyFrom (c, start, block, c, 0, n);
        if (progress)
            progress (static_cast<double> (start + n) / total);
    }
}
} // namespace

// Returns false only when the ID matches no hosted parameter. The value is set even if it is out
// of range, because each branch clamps or parses it first.
bool applySetting (juce::AudioPluginInstance& plugin, const ParamSetting& setting)
{
    auto* parameter = nuvarel::host::findParameter (plugin, setting.id);
    if (parameter == nullptr)
        return false;
    float normalised;
    if (setting.id == "expertMode")
        normalised = setting.value >= 0.5f ? 1.0f : 0.0f;
    else if (isChoice (setting.id))
    {
        // The index is truncated and spread over the steps: presetIndex 3 with 10 steps gives 3/9
        // ≈ 0.333. At least 2 steps are assumed, so the divisor is never zero.
        const auto steps = std::max (2, parameter->getNumSteps());
        normalised = juce::jlimit (0.0f, 1.0f, std::trunc (setting.value) / static_cast<float> (steps - 1));
    }
    else
        // The plug-in's own text parser maps a plain number through the parameter's range.
        normalised = parameter->getValueForText (juce::String (setting.value, 9));
    parameter->setValueNotifyingHost (normalised);
    return true;
}

juce::AudioBuffer<float> renderWithTail (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                         int tailSamples, const std::function<void (double)>& progress)
{
    // The buffer is cleared first, so everything after the input is true silence for the plug-in
    // to fill with its tail.
    juce::AudioBuffer<float> audio (input.getNumChannels(), input.getNumSamples() + tailSamples);
    audio.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    processInBlocks (plugin, audio, progress);
    return audio;
}
} // namespace nuvarel::render
