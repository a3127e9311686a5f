#include "PluginHost.h"
#include "ParameterTable.h"

namespace nuvarel::host
{
namespace
{
juce::VST3PluginFormat& vst3Format()
{
    static juce::VST3PluginFormat format;
    return format;
}
} // namespace

bool describePlugin (const juce::File& bundle, juce::PluginDescription& description, juce::String& error)
{
    if (! bundle.exists())
    {
        error = "no plug-in bundle at " + bundle.getFullPathName();
        return false;
    }
    juce::OwnedArray<juce::PluginDescription> found;
    vst3Format().findAllTypesForFile (found, bundle.getFullPathName());
    if (found.isEmpty())
    {
        error = "no VST3 plug-in found in " + bundle.getFullPathName();
        return false;
    }
    description = *found[0];
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    juce::PluginDescription description;
    if (! describePlugin (bundle, description, error))
        return nullptr;

    juce::AudioPluginFormatManager manager;
    manager.addFormat (new juce::VST3PluginFormat());
    auto instance = manager.createPluginInstance (description, sampleRate, blockSize, error);
    if (instance == nullptr && error.isEmpty())
        error = "the plug-in could not be instantiated";
    return instance;
}

juce::File defaultBundle (const juce::String& builtBundlePath)
{
    const auto installed =
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".vst3/Nuvarel.vst3");
    return installed.exists() ? installed : juce::File (builtBundlePath);
}

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& id)
{
    // VST3 hosts address parameters by index (their IDs are hashes); ours keep the
    // order of the ID list.
    const auto& params = plugin.getParameters();
    for (size_t i = 0; i < nuvarel::kNumParameters && static_cast<int> (i) < params.size(); ++i)
        if (id == nuvarel::kParameterTable[i].id)
            return params[static_cast<int> (i)];
    return nullptr;
}

bool setPlainValue (juce::AudioPluginInstance& plugin, const juce::String& id, float plainValue)
{
    auto* parameter = findParameter (plugin, id);
    if (parameter == nullptr)
        return false;
    // The hosted side only knows normalised values; find the one whose text reads back
    // closest is fragile, so let the plug-in convert through its own text parser.
    parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (plainValue, 9)));
    return true;
}
} // namespace nuvarel::host
