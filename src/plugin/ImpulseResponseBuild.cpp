/*
 * Builds the room's impulse response from the current parameters and hands it to the audio side.
 * computeImpulseResponse() runs the engine and fills the display figures. buildIRJob() converts
 * the samples to a float buffer, stores the figures, swaps the engine under its mutex and then
 * leaves the buffer in the handover. loadPublishedImpulseResponse() later loads that buffer into
 * the convolution on the thread that runs it.
 */
#include "PluginProcessor.h"

namespace
{
constexpr int kMinImageOrder = 5;
constexpr int kMaxImageOrder = 15;
} // namespace

BrevaloRoomProcessor::ImpulseResponseBuild BrevaloRoomProcessor::computeImpulseResponse (double sampleRate) const
{
    ImpulseResponseBuild build;
    build.room = makeRoomFromParams (sampleRate);

    // Parameter values outside 5 to 15 are clamped, so a stored 20 builds order 15.
    const auto order = juce::jlimit (kMinImageOrder, kMaxImageOrder,
                                     static_cast<int> (apvts.getRawParameterValue ("imageOrder")->load()));
    auto candidate = std::make_unique<brevalo::Engine>();
    candidate->room = build.room;
    // Any filterMode value other than 1 selects mode 0.
    candidate->filterMode = static_cast<int> (apvts.getRawParameterValue ("filterMode")->load()) == 1 ? 1 : 0;
    candidate->damping = static_cast<double> (apvts.getRawParameterValue ("damping")->load());

    candidate->generateIR (order);
    // An empty response leaves engine null, which buildIRJob treats as nothing to publish.
    if (candidate->ir.empty())
        return build;

    // 96000 samples at 48000 Hz give 2 s.
    build.irLengthSeconds = static_cast<double> (candidate->ir.size()) / build.room.sampleRate;
    // The room's own decay: damping shapes the response, not the displayed time.
    double sum = 0.0;
    for (size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        build.bandRt60[b] = build.room.rt60_eyring (brevalo::kOctaveBands[b]);
        sum += build.bandRt60[b];
    }
    // Multiplying by 0.125 gives the mean of the eight bands.
    build.t60Seconds = sum * 0.125;
    build.engine = std::move (candidate);
    return build;
}

void BrevaloRoomProcessor::buildIRJob()
{
    auto build = computeImpulseResponse (preparedSampleRate.load());
    if (build.engine == nullptr)
        return;

    const auto& ir = build.engine->ir;
    const auto numSamples = static_cast<int> (ir.size());
    juce::AudioBuffer<float> transfer (1, numSamples);
    auto* out = transfer.getWritePointer (0);
    for (int i = 0; i < numSamples; ++i)
        out[i] = static_cast<float> (ir[static_cast<size_t> (i)]);

    irLengthSeconds.store (build.irLengthSeconds);
    t60Seconds.store (build.t60Seconds);

    {
        std::lock_guard<std::mutex> lock (engineMutex);
        engine = std::move (build.engine);
    }

    // The buffer is published last, after the figures and the engine are in place.
    irHandover.publish (std::move (transfer), build.room.sampleRate);
}

void BrevaloRoomProcessor::loadPublishedImpulseResponse()
{
    // Does nothing when no response waits or the worker is mid-publish.
    irHandover.takeInto ([this] (juce::AudioBuffer<float>&& ir, double sampleRate)
    {
        // The response is already peak-normalised, and its leading silence is the room's
        // pre-delay: load it exactly as it is. Moving the buffer allocates nothing.
        convolution.loadImpulseResponse (std::move (ir), sampleRate,
                                         juce::dsp::Convolution::Stereo::no,
                                         juce::dsp::Convolution::Trim::no,
                                         juce::dsp::Convolution::Normalise::no);
    });
}
