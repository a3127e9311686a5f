#include "ReverbAudioPath.h"

#include <cmath>
#include <utility>

namespace nuvarel
{
void ReverbAudioPath::prepare (double sampleRate, int maximumBlockSize, int numChannels, Start start)
{
    channels = juce::jlimit (1, 2, numChannels);
    ConvolutionEngine::Config config;
    config.maxResponseLength = static_cast<int> (std::ceil (kMaxResponseSeconds * sampleRate)) + 1;
    config.numInputs = channels;
    config.numOutputs = channels;
    config.crossfadeLength = static_cast<int> (std::round (kCrossfadeSeconds * sampleRate));
    config.maxPartition = PartitionLayout::maxPartitionFor (sampleRate);
    engine.prepare (config);
    movingReflections.prepare (sampleRate, juce::jmax (1, maximumBlockSize), channels);
    dryHead.prepare (sampleRate, juce::jmax (1, maximumBlockSize), channels, config.crossfadeLength);
    prepared = true;
    wetSilenced = false;

    // The dry copy is taken in pieces of this size, whatever the host sends.
    dryBuffer.setSize (channels, juce::jmax (1, maximumBlockSize), false, false, false);
    spareChannel.setSize (1, dryBuffer.getNumSamples(), false, false, false);
    headBuffer.setSize (channels, dryBuffer.getNumSamples(), false, false, false);

    dryWetSmoothed.reset (static_cast<int> (std::floor (kSmoothingSeconds * sampleRate)));
    gainSmoothed.reset (static_cast<int> (std::floor (kSmoothingSeconds * sampleRate)));
    bypassSmoothed.reset (static_cast<int> (std::floor (kBypassRampSeconds * sampleRate)));
    dryWetSmoothed.setCurrentAndTargetValue (start.dryWet);
    gainSmoothed.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (start.gainDb));
    bypassSmoothed.setCurrentAndTargetValue (0.0f);
    wetScaleSmoothed.reset (static_cast<int> (std::floor (kCrossfadeSeconds * sampleRate)));
    wetScaleSmoothed.setCurrentAndTargetValue (1.0f);
    wetScaleSettled = false;
    firstBlock = true;
}

void ReverbAudioPath::release() { engine.reset(); }

void ReverbAudioPath::publishResponse (const std::vector<float>& response, const std::vector<float>& right,
                                       std::shared_ptr<const MotionAnchor> motion)
{
    if (! prepared || response.empty())
        return;
    // The reflections that follow a response arrive before it, so they are there when it plays.
    const auto tag = ++publishedCount;
    if (motion != nullptr)
        movingReflections.publish (std::move (motion), tag);
    const auto maxLength = engine.layout().maxResponseLength();
    const auto length = juce::jmin (static_cast<int> (response.size()), maxLength);
    const bool pair = ! right.empty() && right.size() == response.size();
    if (pair && channels == 1)
    {
        // One loudspeaker: the pair's two microphones, heard together.
        std::vector<float> mean (static_cast<size_t> (length));
        for (size_t i = 0; i < mean.size(); ++i)
            mean[i] = 0.5f * (response[i] + right[i]);
        const float* const one[] = { mean.data() };
        engine.publish (std::make_unique<PreparedResponse> (engine.layout(), one, 1, length), tag);
        return;
    }
    // The pair hears one source, the mean of the inputs, so a centred signal keeps its level.
    // The mixing travels with the response: it switches where the pair takes over.
    const float* const both[] = { response.data(), pair ? right.data() : nullptr };
    engine.publish (std::make_unique<PreparedResponse> (engine.layout(), both, pair ? 2 : 1, length,
                                                        pair ? PreparedResponse::InputMix::mean
                                                             : PreparedResponse::InputMix::perInput),
                    tag);
}

void ReverbAudioPath::process (juce::AudioBuffer<float>& buffer, float dryWet, float gainDb, bool bypassed,
                               const RoomSettings& room) noexcept
{
    dryWetSmoothed.setTargetValue (dryWet);
    gainSmoothed.setTargetValue (juce::Decibels::decibelsToGain (gainDb));
    bypassSmoothed.setTargetValue (bypassed ? 1.0f : 0.0f);
    if (std::exchange (firstBlock, false))
    {
        // Nothing has been heard since prepare(), so there is nothing to ramp from.
        dryWetSmoothed.setCurrentAndTargetValue (dryWetSmoothed.getTargetValue());
        gainSmoothed.setCurrentAndTargetValue (gainSmoothed.getTargetValue());
        bypassSmoothed.setCurrentAndTargetValue (bypassSmoothed.getTargetValue());
    }

    // A NaN or infinity in the input would ring through the room for its whole length.
    const auto numSamples = buffer.getNumSamples();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    if (! prepared)
    {
        // No room yet, so wet equals dry: the mix leaves the input as it is and only the
        // gain applies.
        for (int i = 0; i < numSamples; ++i)
        {
            dryWetSmoothed.getNextValue();
            const auto g = gainSmoothed.getNextValue();
            const auto b = bypassSmoothed.getNextValue();
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                buffer.getWritePointer (c)[i] *= g + (1.0f - g) * b;
        }
        return;
    }

    // A host may send more samples than it announced; work through them in pieces the dry
    // buffer was prepared for.
    const auto chunk = dryBuffer.getNumSamples();
    for (int start = 0; start < numSamples; start += chunk)
        processChunk (buffer, start, juce::jmin (chunk, numSamples - start), bypassed, room);
}

void ReverbAudioPath::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool bypassed,
                                    const RoomSettings& room) noexcept
{
    if (bypassed && ! bypassSmoothed.isSmoothing())
    {
        // Fully bypassed: the input passes untouched and the room rests. Its history is
        // cleared, so coming back starts from silence instead of a frozen tail: a piece per
        // call, since the whole is megabytes; coming back before it is done finishes it.
        if (! wetSilenced)
        {
            engine.beginReset();
            movingReflections.beginReset();
            dryHead.reset(); // a few kilobytes
            wetSilenced = true;
        }
        const auto piece = static_cast<std::size_t> (numSamples) * kClearedFloatsPerBypassedSample;
        if (engine.clearSome (piece))
            movingReflections.clearSome (piece);
        dryWetSmoothed.skip (numSamples);
        gainSmoothed.skip (numSamples);
        return;
    }
    wetSilenced = false;

    const auto numChannels = juce::jmin (buffer.getNumChannels(), channels);
    for (int c = 0; c < numChannels; ++c)
        dryBuffer.copyFrom (c, 0, buffer, c, startSample, numSamples);
    for (int c = numChannels; c < channels; ++c)
        dryBuffer.clear (c, 0, numSamples);

    float* wet[2] = {};
    for (int c = 0; c < channels; ++c)
        wet[c] = c < numChannels ? buffer.getWritePointer (c, startSample) : spareChannel.getWritePointer (0);
    if (numChannels < channels)
        spareChannel.clear (0, numSamples);
    engine.process (wet, wet, numSamples);
    movingReflections.process (dryBuffer.getArrayOfReadPointers(), wet, numSamples, room, engine);
    // The level law's factor glides with a moving source; the first room takes it at once.
    const auto scale = static_cast<float> (movingReflections.wetScale());
    if (wetScaleSettled)
        wetScaleSmoothed.setTargetValue (scale);
    else
        wetScaleSmoothed.setCurrentAndTargetValue (scale);
    wetScaleSettled = wetScaleSettled || playingResponse() != 0;

    const bool headHears =
        dryHead.process (dryBuffer.getArrayOfReadPointers(), headBuffer.getArrayOfWritePointers(), numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto s = wetScaleSmoothed.getNextValue();
        const auto w = dryWetSmoothed.getNextValue();
        const auto g = gainSmoothed.getNextValue();
        const auto b = bypassSmoothed.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            // Bypass returns the input itself; the mix's dry part is what the listener hears of it.
            const auto dry = dryBuffer.getReadPointer (c)[i];
            const auto heard = headHears ? headBuffer.getReadPointer (c)[i] : dry;
            const auto processed = (heard + (wet[c][i] * s - heard) * w) * g;
            wet[c][i] = processed + (dry - processed) * b;
        }
    }
}
} // namespace nuvarel
