#pragma once
#include "PluginProcessor.h"
#include <juce_audio_processors/juce_audio_processors.h>

// Placeholder until the real window lands: the framework's generic parameter editor.
class BrevaloRoomEditor : public juce::GenericAudioProcessorEditor
{
public:
    explicit BrevaloRoomEditor (BrevaloRoomProcessor& p) : juce::GenericAudioProcessorEditor (p) {}
};
