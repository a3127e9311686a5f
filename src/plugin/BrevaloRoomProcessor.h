#pragma once
// The object a host talks to. It forwards: parameters to PluginParameters, room builds to
// the RebuildWorker, audio to the ReverbAudioPath, saved state to the SavedStateCodec and
// remote control to OscRemoteControl.

#include "LatestResponseFigures.h"
#include "OscRemoteControl.h"
#include "ParameterChangeWake.h"
#include "PluginParameters.h"
#include "RebuildWorker.h"
#include "ReverbAudioPath.h"
#include "RoomGeometry.h"
#include "RoomResponse.h"
#include "RoomResponseBuilder.h"

#include "brevalo/Room.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <chrono>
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
    /** Offline, room changes are built at most once per this much audio time, at the first
        block that starts at or after each point of a grid counted from prepareToPlay: as
        real-time playback coalesces changes, and the same for every bounce. */
    static constexpr double kOfflineBuildGridSeconds = 0.1;
    /** ... or, for a long room, once per this share of its length: a room that rings for
        seconds changes no faster than it can be heard to (Concert Hall with its tail: every
        0.32 s), and a bounce with its knobs automated stays many times faster than real time. */
    static constexpr double kOfflineBuildGridShareOfLength = 0.05;
    /** The window's room-acoustic figures are measured once the room has rested this long
        since its last build: a measurement takes the worker seconds at high rates, and one
        beside every step of an automated knob would compete with the audio thread for the
        machine's memory while it cross-fades, for figures nobody can read mid-sweep. Longer
        than the slowest part of a room takes to come in (three of the largest partitions and
        the fade, 0.53 s at every rate), when the audio thread runs two rooms and streams the
        most: at 0.5 s a knob moved about twice a second at 192 kHz had a measurement start
        and be abandoned beside each build, and calls during it read up to 0.43 block. */
    static constexpr std::chrono::milliseconds kMeasureAfterRest { 1000 };

    /** A source or microphone that has not moved for this much audio time is at rest: the
        room is built where it now stands (until then its earliest reflections follow it on
        the audio thread and the rest of the room stays as built). */
    static constexpr double kRestSeconds = 0.2;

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

    /** Bytes the audio path holds for its delay lines (responses excluded). */
    std::size_t audioPathMemoryBytes() const noexcept { return audioPath.memoryBytes(); }
    /** Audio thread, between blocks: names the response that plays; it changes in the block
        that takes a new room. */
    std::uint64_t playingResponse() const noexcept { return audioPath.playingResponse(); }

    /** Applies one OSC message to the parameters, as the receiver does. */
    void handleOscMessage (const juce::OSCMessage& message) { OscRemoteControl::apply (parameters, message); }

    /** True while OSC messages on 127.0.0.1:9001 reach this instance. */
    bool isOscConnected() const noexcept { return osc != nullptr && osc->isConnected(); }

    juce::AudioProcessorValueTreeState apvts;
    PluginParameters parameters { apvts };

private:
    /** What a look for pending work may build: the worker builds requests and room changes,
        but only in real time; an offline render builds requests at once and room changes at
        its grid points. */
    enum class BuildCheck
    {
        worker,
        requestsOnly,
        requestsAndRoomChanges
    };

    /** Builds and publishes a response when a rebuild was requested or the room changed since
        the last build; true if either was found (a movement it follows counts). Any thread but
        the audio thread, except in offline renders, where waiting is allowed. */
    bool rebuildIfPending (BuildCheck check);
    /** On the idle worker: the room-acoustic figures of the response playing, published with
        its other figures; left for later when a change or a request arrives meanwhile. */
    void measureAcousticsLocked();
    void buildAndPublishLocked();
    /** The audio path prepared anew at `sampleRate` (history silent, the build grid at 0) and
        the room of the current parameters built for its first block. Under the build lock. */
    void startFromSilenceLocked (double sampleRate);
    void render (juce::AudioBuffer<float>& buffer, bool bypassed);
    /** Whether a change of `shape` from the last build is one the moving reflections follow
        for now: positions only, moving at a plausible speed, and not at rest yet. */
    bool followsMotionLocked (const std::array<float, kNumParameters>& shape);
    /** The values of the parameters that move the source or the microphone (the expert
        positions and Distance). Any thread. */
    std::array<float, 7> currentPositions() const noexcept;

    LatestResponseFigures figures;
    ReverbAudioPath audioPath;
    // The worker reads the rate while a host thread may be preparing: hand it over atomically.
    std::atomic<double> preparedSampleRate { 0.0 };

    // Audio time since prepareToPlay and the next grid point at which an offline render
    // builds room changes. Set by prepareToPlay, then used by the thread that processes audio.
    std::int64_t samplesSincePrepare = 0;
    // Whether the last block was offline: a bounce that begins without a prepare is seen here.
    bool lastBlockOffline = false;
    int preparedBlockSize = 512;
    // Offline, when a position last changed in audio time; set and read by the render.
    std::int64_t lastMoveSample = 0;
    std::array<float, 7> lastPositions {};
    // In real time, the positions the worker last saw change and when; guarded by buildMutex.
    std::array<float, 7> seenPositions {};
    std::chrono::steady_clock::time_point seenMovingAt {};
    std::int64_t nextGridSample = 0;
    std::int64_t gridSamples = 1;
    std::atomic<double> builtLengthSeconds { 0.0 }; // the last build's room, for the offline grid

    // One build at a time, and never while the audio path is being prepared. Held by the
    // worker, prepareToPlay and offline renders; never by the real-time audio thread.
    std::mutex buildMutex;
    // The room shape of the last build and the requests it served; guarded by buildMutex.
    std::array<float, kNumParameters> lastRoomShape {};
    unsigned long servedRequests = 0;
    // The latest response until its acoustics are measured; guarded by buildMutex.
    RoomResponse unmeasured;
    std::chrono::steady_clock::time_point lastBuildTime {};
    std::atomic<bool> stopMeasuring { false };
    // Keeps the engines' memory from one build to the next; guarded by buildMutex.
    RoomResponseBuilder roomBuilder;
    std::function<void()> buildStartHook;
    std::atomic<int> completedBuilds { 0 };

    // Constructed after, and so destroyed before, everything its builds use.
    RebuildWorker worker { [this] { return rebuildIfPending (BuildCheck::worker); } };
    ParameterChangeWake wakeOnChange { *this, worker };
    std::unique_ptr<OscRemoteControl> osc;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevaloRoomProcessor)
};
} // namespace nuvarel
