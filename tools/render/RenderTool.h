#pragma once
// Shared pieces of nuvarel-render: the room's response from the room layer, one file render.

#include "RenderSession.h"
#include "RoomResponse.h"

namespace nuvarel::render
{
struct RoomResponse
{
    std::vector<float> ir;
    double sampleRate = 0.0;
    brevalo::Room room;
    nuvarel::ResponseFigures figures;
};

/** The response the plug-in builds for these settings at `sampleRate`, from the same room
    layer; settings are taken as the plug-in holds them (clamped, rounded). */
bool roomResponseFor (const std::vector<ParamSetting>& settings, double sampleRate, RoomResponse& response,
                      juce::String& error);

struct RenderJob
{
    juce::File bundle;
    std::vector<ParamSetting> settings;
    double tailSeconds = -1.0; // < 0: the impulse response's length
    bool showProgress = false;
};

/** Hosts the bundle, renders `input` at `sampleRate` and returns the output (input's channel count). */
bool renderAudio (const RenderJob& job, const juce::AudioBuffer<float>& input, double sampleRate,
                  juce::AudioBuffer<float>& output, juce::String& error);

/** Writes the dry phrase, every preset's render, response and plots, and a table into `folder`. */
int runDemo (const juce::File& folder, const juce::File& bundle);
} // namespace nuvarel::render
