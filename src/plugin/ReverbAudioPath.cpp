#include "ReverbAudioPath.h"

namespace nuvarel
{
namespace
{
constexpr double kSmoothingSeconds = 0.05;
} // namespace

void ReverbAudioPath::prepare (double sampleRate, int maximumBlockSize)
{
    const auto maxBlock = juce::jmax (1, maximumBlockSize);
    spec = { sampleRate, static_cast<juce::uint32> (maxBlock), 2 };

    // A response finished before this call is prepared together with the new setup.
    loadPublishedResponse();
    convolution.prepare (spec);
    convolution.reset();
    prepared = true;

    dryBuffer.setSize (2, maxBlock, false, false, false);

    const auto rampSamples = static_cast<int> (std::floor (kSmoothingSeconds * sampleRate));
    dryWetSmoothed.reset (rampSamples);
    gainSmoothed.reset (rampSamples);
}

void ReverbAudioPath::release() { convolution.reset(); }

void ReverbAudioPath::publishResponse (const std::vector<float>& response, double sampleRate)
{
    juce::AudioBuffer<float> transfer (1, static_cast<int> (response.size()));
    std::copy (response.begin(), response.end(), transfer.getWritePointer (0));
    handover.publish (std::move (transfer), sampleRate);
}

void ReverbAudioPath::loadPublishedResponse()
{
    handover.takeInto ([this] (juce::AudioBuffer<float>&& ir, double sampleRate) {
        // The response is already peak-normalised, and its leading silence is the room's
        // pre-delay: load it exactly as it is. Moving the buffer allocates nothing.
        convolution.loadImpulseResponse (std::move (ir), sampleRate, juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    });
}

void ReverbAudioPath::process (juce::AudioBuffer<float>& buffer, float dryWet, float gainDb) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    dryWetSmoothed.setTargetValue (dryWet);
    gainSmoothed.setTargetValue (juce::Decibels::decibelsToGain (gainDb));

    const auto numSamples = buffer.getNumSamples();
    if (! prepared)
    {
        // No response is running yet, so wet equals dry: the mix leaves the input as it
        // is and only the gain applies.
        for (int i = 0; i < numSamples; ++i)
        {
            dryWetSmoothed.getNextValue();
            const auto g = gainSmoothed.getNextValue();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.getWritePointer (c)[i] *= g;
        }
        return;
    }

    loadPublishedResponse();

    // A host may send more samples than it announced; work through them in pieces the
    // convolution and the dry buffer were prepared for.
    const auto chunk = juce::jmin (dryBuffer.getNumSamples(), static_cast<int> (spec.maximumBlockSize));
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (buffer, start, juce::jmin (chunk, numSamples - start));
}

void ReverbAudioPath::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // The convolution was prepared for two channels; the accepted layouts never have more.
    const auto numChannels = juce::jmin (buffer.getNumChannels(), dryBuffer.getNumChannels());

    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, startSample, numSamples);

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), static_cast<size_t> (numChannels),
                                        static_cast<size_t> (startSample), static_cast<size_t> (numSamples));
    convolution.process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int i = 0; i < numSamples; ++i)
    {
        const auto w = dryWetSmoothed.getNextValue();
        const auto g = gainSmoothed.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            const auto dry = dryBuffer.getReadPointer (c)[i];
            auto* out = buffer.getWritePointer (c, startSample);
            out[i] = (dry + (out[i] - dry) * w) * g;
        }
    }
}
} // namespace nuvarel
