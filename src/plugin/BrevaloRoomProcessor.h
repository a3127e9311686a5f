#pragma once
// The object a host talks to. It forwards: parameters to PluginParameters, room builds to
// the RebuildWorker at the times the BuildScheduler gives, audio to the ReverbAudioPath,
// saved state to the SavedStateCodec and remote control to OscRemoteControl.

#include "BuildScheduler.h"
#include "LatestResponseFigures.h"
#include "OscRemoteControl.h"
#include "ParameterChangeWake.h"
#include "PluginParameters.h"
#include "RebuildWorker.h"
#include "ReverbAudioPath.h"
#include "RoomGeometry.h"
#include "RoomResponse.h"
#include "SpatialRoomBuilder.h"

#include "brevalo/Room.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace nuvarel
{
class BrevaloRoomProcessor : public juce::AudioProcessor
{
public:
    /** Whether an instance listens for OSC. Plug-in instances do; tools and tests that
        build rooms from the same code leave the port to the user's running instances. */
    enum class OscListening
    {
        on,
        off
    };

    explicit BrevaloRoomProcessor (OscListening osc = OscListening::on);
    ~BrevaloRoomProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Asks the worker for a new impulse response. Any thread; on the message thread it wakes
        the worker at once, on any other it never waits or locks. */
    void requestRebuild()
    {
        worker.request();
        wakeOnChange.wakeIfOnMessageThread();
    }

    /** What the parameters say about the room now. */
    RoomSettings currentRoomSettings() const noexcept { return parameters.roomSettings(); }

    /** The room the current parameters describe at the prepared sample rate (48 kHz before
        the first prepareToPlay). */
    brevalo::Room currentRoom() const;

    /** The figures of the latest response the worker built. */
    ResponseFigures latestFigures() const { return figures.latest(); }
    /** Grows with every response built: a reader can skip copying figures it has seen. */
    unsigned long figuresPublishCount() const { return figures.publishCount(); }

    /** Test seams. The count covers builds that ran to completion or left early, wherever
        they ran. The hook runs at the start of every build; set it before any is requested. */
    int getCompletedBuildCount() const noexcept { return completedBuilds.load(); }
    void setBuildStartHookForTesting (std::function<void()> hook)
    {
        // Builds read it under the build lock: set under it, a running worker sees it whole.
        std::lock_guard<std::mutex> lock (buildMutex);
        buildStartHook = std::move (hook);
    }

    /** Benchmarks' seam: with `economical` false, rooms are built as they once were, every
        change at once and each build from nothing (no kept noise, no spacing), for a
        figure beside today's. */
    void setRebuildEconomyForTesting (bool economical)
    {
        std::lock_guard<std::mutex> lock (buildMutex);
        roomBuilder.keepBetweenBuilds (economical);
        scheduler.setLiveBuildSpacing (economical ? BuildScheduler::kLiveBuildSpacingSeconds : 0.0);
    }

    /** Bytes the audio path holds for its delay lines (responses excluded). */
    std::size_t audioPathMemoryBytes() const noexcept { return audioPath.memoryBytes(); }
    /** Audio thread, between blocks: names the response that plays; it changes in the block
        that takes a new room. */
    std::uint64_t playingResponse() const noexcept { return audioPath.playingResponse(); }

    /** The Binaural listener's HRTF set: a SOFA file, kept with the project (empty: the
        packaged set). A file that cannot be used plays the packaged set, and hrtfStatus()
        says why. Message thread, or a host restoring state. */
    void setHrtfFile (const juce::String& path);
    juce::String getHrtfFile() const;
    /** Which HRTF set the last binaural room used, and why a chosen one is not used; empty
        before a binaural room was built. Any thread. */
    juce::String hrtfStatus() const;
    /** Whether the last binaural room heard with the set asked for, the packaged set in place
        of a chosen file, or no set at all; a file chosen since counts as heard until a room
        is built with it. Any thread. */
    SpatialRoomBuilder::HrtfUse hrtfUse() const;

    /** Applies one OSC message to the parameters, as the receiver does. */
    void handleOscMessage (const juce::OSCMessage& message) { OscRemoteControl::apply (parameters, message); }

    /** True while OSC messages on 127.0.0.1:9001 reach this instance. */
    bool isOscConnected() const noexcept { return osc != nullptr && osc->isConnected(); }

    juce::AudioProcessorValueTreeState apvts;
    PluginParameters parameters { apvts };

private:
    /** One look for work by the worker or an offline render: as the scheduler says, builds
        and publishes a response, lets the audio thread follow a movement, or measures the
        room that plays; true if it found a request or a change of room. Any thread but the
        audio thread, except in offline renders, where waiting is allowed. */
    bool rebuildIfPending (BuildScheduler::Look look);
    /** On the idle worker: the room-acoustic figures of the response playing, published with
        its other figures; left for later when a change or a request arrives meanwhile. */
    void measureAcousticsLocked();
    /** Builds and publishes the room the parameters describe; `clock` tells the scheduler
        when it ended. */
    void buildAndPublishLocked (BuildScheduler::Clock clock);
    /** The audio path prepared anew at `sampleRate` (history silent, the build grid at 0) and
        the room of the current parameters built for its first block. Under the build lock. */
    void startFromSilenceLocked (double sampleRate);
    void render (juce::AudioBuffer<float>& buffer, bool bypassed);
    /** Now on `clock`: the render's audio time (only on the thread that processes audio, or
        preparing), or the wall clock. */
    BuildScheduler::Time timeOn (BuildScheduler::Clock clock) const noexcept;

    LatestResponseFigures figures;
    ReverbAudioPath audioPath;
    // The worker reads the rate while a host thread may be preparing: hand it over atomically.
    std::atomic<double> preparedSampleRate { 0.0 };
    // Audio time since prepareToPlay: set by prepareToPlay, then advanced by the thread that
    // processes audio.
    std::int64_t samplesSincePrepare = 0;
    // Whether the last block was offline: a bounce that begins without a prepare is seen here.
    bool lastBlockOffline = false;
    int preparedBlockSize = 512;

    // One build at a time, and never while the audio path is being prepared. Held by the
    // worker, prepareToPlay and offline renders; never by the real-time audio thread.
    std::mutex buildMutex;
    // When to build, follow or measure; guarded by buildMutex.
    BuildScheduler scheduler;
    // The latest response until its acoustics are measured; guarded by buildMutex.
    RoomResponse unmeasured;
    std::atomic<bool> stopMeasuring { false };
    // Keeps the engines' memory (and the head's HRTF set) from one build to the next; guarded
    // by buildMutex.
    SpatialRoomBuilder roomBuilder;
    // The head's SOFA file (empty: the packaged set) and what the last build made of it; read
    // by the worker, set and shown on the message thread.
    mutable std::mutex hrtfMutex;
    juce::String hrtfFile, hrtfMessage;
    SpatialRoomBuilder::HrtfUse hrtfUsed = SpatialRoomBuilder::HrtfUse::asChosen;
    juce::String hrtfUsedFor; // the file the last binaural build was asked for
    std::function<void()> buildStartHook;
    std::atomic<int> completedBuilds { 0 };

    // Constructed after, and so destroyed before, everything its builds use.
    RebuildWorker worker { [this] { return rebuildIfPending (BuildScheduler::Look::worker); } };
    ParameterChangeWake wakeOnChange { *this, worker };
    std::unique_ptr<OscRemoteControl> osc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevaloRoomProcessor)
};
} // namespace nuvarel
