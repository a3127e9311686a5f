#pragma once
// What happens to the audio: the room's zero-latency convolution, the dry/wet mix, the output
// gain and the bypass ramp.
//
// Threads: prepare() and release() on the host's preparing thread, never while process()
// runs; process() on the audio thread; publishResponse() and collectRetired() on the thread
// that builds rooms (the worker, or the audio thread itself in offline renders), never
// during prepare(). A published response takes over at the start of the next process()
// call, applied to the input already heard, with a short cross-fade.

#include "DryHead.h"
#include "MovingReflections.h"
#include "ParameterTable.h"
#include "brevalo/Engine.h"
#include "nuvarel/ConvolutionEngine.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <vector>

namespace nuvarel
{
class ReverbAudioPath
{
public:
    /** The longest decay the engine gives a room (it cuts responses there). */
    static constexpr double kMaxRoomSeconds = brevalo::Engine::kMaxLengthSeconds;
    /** The longest response the plug-in can make: the longest room after the longest
        pre-delay (20.25 s). The delay lines hold this much, and it is the tail hosts are told. */
    static constexpr double kMaxResponseSeconds =
        kMaxRoomSeconds + static_cast<double> (specOf (Param::preDelay).maximum) / 1000.0;
    /** Old and new room overlap this long when a response changes. */
    static constexpr double kCrossfadeSeconds = 0.02;
    /** Mix, level and bypass changes ramp over this long. */
    static constexpr double kSmoothingSeconds = 0.05;
    static constexpr double kBypassRampSeconds = 0.01;
    /** A bypassed call silences this much of the room's history per sample it is given:
        2 kB, a few per cent of the call's time, so the 18 MB of a 192 kHz room are silent
        after about 50 ms of bypass at any block size. */
    static constexpr std::size_t kClearedFloatsPerBypassedSample = 512;

    /** Where the mix and level stand when the path starts: the parameters' current values. */
    struct Start
    {
        float dryWet = 0.0f;
        float gainDb = 0.0f;
    };

    /** Clears the room's history and starts the mix and level at `start`, not bypassed. The
        first process() call then takes its own values at once, without a ramp: a host
        delivers a bounce's first automation values with its first block. So a prepared path
        gives the same output for the same input whatever it played before, and a fresh
        instance passes the input on at once instead of fading in. */
    void prepare (double sampleRate, int maximumBlockSize, int numChannels, Start start);
    void release();

    /** Processes the buffer in place. `dryWet` 0..1 and `gainDb` are targets the path ramps
        to; `bypassed` ramps to the untouched input, and back from a silent room. `room` is
        where the source and the microphone stand now: the earliest reflections follow it. */
    void process (juce::AudioBuffer<float>& buffer, float dryWet, float gainDb, bool bypassed,
                  const RoomSettings& room) noexcept;

    /** The next response to play, at the prepared rate: one channel for every output, or a
        microphone pair (`right` not empty), which both hear the mean of the input channels
        from the sample the pair takes over (a mono setup plays the mean of the pair). */
    void publishResponse (const std::vector<float>& response, const std::vector<float>& right = {},
                          std::shared_ptr<const MotionAnchor> motion = nullptr);
    /** The dry signal through a listener's head (DryHead): the ears' responses for the
        source's direction, or none for the input itself. Same threads as publishResponse(). */
    void publishDry (const std::vector<float>& left, const std::vector<float>& right) { dryHead.publish (left, right); }

    /** Frees responses the audio thread has finished with. */
    void collectRetired()
    {
        engine.collectRetired();
        movingReflections.collectRetired();
        dryHead.collectRetired();
    }

    /** True once after the source or microphone jumped faster than a movement (any thread). */
    bool takeJump() noexcept { return movingReflections.takeJump(); }

    /** Bytes the convolution holds for its delay lines and work areas (responses excluded). */
    std::size_t memoryBytes() const noexcept { return engine.memoryBytes(); }

    /** Audio thread: which published response the early part plays (0: none yet). It changes
        in the process() call that takes a new response. */
    std::uint64_t playingResponse() const noexcept { return engine.componentFade (0).tag; }

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, bool bypassed,
                       const RoomSettings& room) noexcept;

    ConvolutionEngine engine;
    MovingReflections movingReflections;
    DryHead dryHead;
    std::uint64_t publishedCount = 0; // names each response for the reflections that follow it
    bool prepared = false;
    int channels = 0;
    bool wetSilenced = false; // the room has been reset by a full bypass
    bool firstBlock = false;  // no process() call since prepare()

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryWetSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassSmoothed; // 1 = fully bypassed
    // The level law's factor on the wet signal (MovingReflections::wetScale).
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wetScaleSmoothed;
    bool wetScaleSettled = false; // taken at once until a room plays
    // Sized in prepare() so that the audio thread never allocates. The spare channel stands in
    // for a channel the host's buffer lacks (a mono buffer sent to a stereo setup).
    juce::AudioBuffer<float> dryBuffer;
    juce::AudioBuffer<float> headBuffer; // the dry signal through the head
    juce::AudioBuffer<float> spareChannel;
};
} // namespace nuvarel
