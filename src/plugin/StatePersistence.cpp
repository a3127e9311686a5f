#include "PluginProcessor.h"

namespace
{
// A saved value that is not a finite number ("nan", "inf", "1e999") would make the
// room or the mix NaN. Such a value counts as missing: its parameter takes its default.
// The parameter tree matches children by their "id" alone, whatever their tag, so every
// child is checked, not only PARAM elements.
void dropNonFiniteValues (juce::XmlElement& root)
{
    for (auto* param : root.getChildIterator())
    {
        if (! param->hasAttribute ("value"))
            continue;
        const auto text = param->getStringAttribute ("value").trim().toLowerCase();
        const auto value = text.getDoubleValue();
        if (text.contains ("nan") || text.contains ("inf") || ! std::isfinite (static_cast<float> (value)))
            param->removeAttribute ("value");
    }
}
} // namespace

// The whole parameter tree as JUCE's binary XML block: magic, text length, the XML on
// one line after its declaration, a terminating zero byte.
void BrevaloRoomProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = apvts.copyState().createXml())
        copyXmlToBinary (*xml, destData);
}

void BrevaloRoomProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data != nullptr)
    {
        if (auto xml = getXmlFromBinary (data, sizeInBytes))
        {
            dropNonFiniteValues (*xml);
            apvts.replaceState (juce::ValueTree::fromXml (*xml));
        }
    }
    // Whatever the block held, the room must match the parameters as they now stand.
    requestRebuild();
}
