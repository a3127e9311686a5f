#pragma once
// What happens to the audio: the room's convolution, the dry/wet mix and the output gain.
//
// Threads: prepare() and release() on the host's preparing thread; process() on the audio
// thread; publishResponse() on the rebuild worker. A published response is loaded by the
// thread that processes, at the start of its next block.

#include "ImpulseResponseHandover.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace nuvarel
{
class ReverbAudioPath
{
public:
    void prepare (double sampleRate, int maximumBlockSize);
    void release();

    /** Processes the buffer in place; `dryWet` 0..1 and `gainDb` are targets the path ramps to. */
    void process (juce::AudioBuffer<float>& buffer, float dryWet, float gainDb) noexcept;

    /** Worker side: the next response to play, at the rate it was built for. */
    void publishResponse (const std::vector<float>& response, double sampleRate);

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void loadPublishedResponse();

    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 256 } };
    // Finished responses wait here until the thread that processes loads them.
    ImpulseResponseHandover handover;
    juce::dsp::ProcessSpec spec {};
    bool prepared = false;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryWetSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoothed;
    // Sized in prepare() so that the audio thread never allocates.
    juce::AudioBuffer<float> dryBuffer;
};
} // namespace nuvarel
