#include "RenderSession.h"

namespace nuvarel::render
{
namespace
{
constexpr int kBlockSize = 512;

bool isChoice (const juce::String& id) { return id == "presetIndex" || id == "filterMode"; }

void processInBlocks (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio,
                      const std::function<void (double)>& progress = {})
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (audio.getNumChannels(), kBlockSize);
    const auto total = audio.getNumSamples();
    for (int start = 0; start < total; start += kBlockSize)
    {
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
        const auto steps = std::max (2, parameter->getNumSteps());
        normalised = juce::jlimit (0.0f, 1.0f, std::trunc (setting.value) / static_cast<float> (steps - 1));
    }
    else
        // The plug-in's own text parser maps a plain number through the parameter's range.
        normalised = parameter->getValueForText (juce::String (setting.value, 9));
    parameter->setValueNotifyingHost (normalised);
    return true;
}

bool waitUntilRoomIsInPlace (juce::AudioPluginInstance& plugin, const std::vector<float>& expectedIr, int channels)
{
    auto* mix = nuvarel::host::findParameter (plugin, "dryWet");
    auto* gain = nuvarel::host::findParameter (plugin, "outputGain");
    if (mix == nullptr || gain == nullptr || expectedIr.empty())
        return false;
    const auto userMix = mix->getValue();
    const auto userGain = gain->getValue();
    mix->setValueNotifyingHost (1.0f);
    gain->setValueNotifyingHost (gain->getValueForText ("0"));

    const auto length = static_cast<int> (expectedIr.size());
    juce::AudioBuffer<float> probe (channels, length + 4800); // room for the mix and gain ramps
    const auto answersWithTheRoom = [&] {
        for (int attempt = 0; attempt < 600; ++attempt)
        {
            probe.clear();
            for (int c = 0; c < channels; ++c)
                probe.setSample (c, 4800, 1.0f);
            processInBlocks (plugin, probe);
            float worst = 0.0f;
            for (int i = 0; i < length; ++i)
                worst = std::max (worst, std::abs (probe.getSample (0, 4800 + i) - expectedIr[static_cast<size_t> (i)]));
            if (worst < 1e-4f)
                return true;
            juce::Thread::sleep (20);
        }
        return false;
    };
    // Twice, apart by at least a second and by twice what the first answer took (about one
    // build): parameter changes made before preparing may still have a rebuild of the same
    // room queued, and it must land before the real audio does, however slow the machine.
    const auto started = juce::Time::getMillisecondCounter();
    bool settled = answersWithTheRoom();
    const auto firstAnswerMs = static_cast<int> (juce::Time::getMillisecondCounter() - started);
    juce::Thread::sleep (juce::jlimit (1000, 30000, 2 * firstAnswerMs));
    settled = settled && answersWithTheRoom();

    // Back to the user's mix and level, then silence until the probe's tail and both
    // ramps are gone: what follows starts from a clean state however long settling took.
    mix->setValueNotifyingHost (userMix);
    gain->setValueNotifyingHost (userGain);
    juce::AudioBuffer<float> flush (channels, length + 4800);
    flush.clear();
    processInBlocks (plugin, flush);
    return settled;
}

juce::AudioBuffer<float> renderWithTail (juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                                         int tailSamples, const std::function<void (double)>& progress)
{
    juce::AudioBuffer<float> audio (input.getNumChannels(), input.getNumSamples() + tailSamples);
    audio.clear();
    for (int c = 0; c < input.getNumChannels(); ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());
    processInBlocks (plugin, audio, progress);
    return audio;
}
} // namespace nuvarel::render
