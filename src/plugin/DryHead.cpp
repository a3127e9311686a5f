#include "DryHead.h"

#include "nuvarel/PreparedResponse.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace nuvarel
{
void DryHead::prepare (double sampleRate, int maximumBlockSize, int numChannels, int crossfadeLength)
{
    (void)maximumBlockSize;
    channels = std::clamp (numChannels, 1, 2);
    ConvolutionEngine::Config config;
    config.maxResponseLength = std::max (1, static_cast<int> (std::ceil (kMaxSeconds * sampleRate)));
    config.numInputs = channels;
    config.numOutputs = channels;
    config.crossfadeLength = crossfadeLength;
    engine.prepare (config);
    prepared = true;
    throughHead = false;
    publishedCount = 0;
    publish ({}, {});
}

void DryHead::publish (const std::vector<float>& left, const std::vector<float>& right)
{
    if (! prepared)
        return;
    const auto maxLength = engine.layout().maxResponseLength();
    if (left.empty() || left.size() != right.size())
    {
        if (publishedCount > 0 && publishedCount % 2 == 0)
            return; // the plain input already
        // The plain input: one tap of 1 on every channel.
        publishedCount += publishedCount % 2 == 0 ? 2 : 1;
        const std::vector<float> unity { 1.0f };
        const float* const one[] = { unity.data() };
        engine.publish (std::make_unique<PreparedResponse> (engine.layout(), one, 1, 1), publishedCount);
        return;
    }
    publishedCount += publishedCount % 2 == 1 ? 2 : 1;
    const auto length = std::min (static_cast<int> (left.size()), maxLength);
    if (channels == 1)
    {
        // One loudspeaker: both ears heard together.
        std::vector<float> mean (static_cast<std::size_t> (length));
        for (std::size_t i = 0; i < mean.size(); ++i)
            mean[i] = 0.5f * (left[i] + right[i]);
        const float* const one[] = { mean.data() };
        engine.publish (std::make_unique<PreparedResponse> (engine.layout(), one, 1, length), publishedCount);
        return;
    }
    const float* const both[] = { left.data(), right.data() };
    engine.publish (
        std::make_unique<PreparedResponse> (engine.layout(), both, 2, length, PreparedResponse::InputMix::mean),
        publishedCount);
}

bool DryHead::process (const float* const* inputs, float* const* outputs, int numSamples) noexcept
{
    if (! prepared)
        return false;
    // Run whatever plays, so the history is there when the ears come in.
    engine.process (inputs, outputs, numSamples);
    bool ears = false, fading = false;
    for (int c = 0; c < engine.layout().numComponents(); ++c)
    {
        const auto fade = engine.componentFade (c);
        ears = ears || (fade.playing && fade.tag % 2 == 1);
        fading = fading || fade.fading;
    }
    // From the first block the ears play until the plain input plays everywhere again; the
    // first plain input fading in from nothing is not the head's.
    throughHead = ears || (throughHead && fading);
    return throughHead;
}
} // namespace nuvarel
