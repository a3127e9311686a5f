#pragma once
// Shared pieces of nuvarel-render: the room's response from nuvarel-ir, one file render.

#include "RenderSession.h"

namespace nuvarel::render
{
struct RoomResponse
{
    std::vector<float> ir;
    double sampleRate = 0.0;
    juce::var info; // the JSON line nuvarel-ir printed
};

/** Runs nuvarel-ir (beside this executable) for the settings at `sampleRate`. */
bool exportRoomResponse (const std::vector<ParamSetting>& settings, double sampleRate, const juce::File& wavOut,
                         RoomResponse& response, juce::String& error);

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
