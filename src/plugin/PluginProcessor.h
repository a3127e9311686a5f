#pragma once
// The object a host talks to: parameters, audio path, rebuild worker, saved state, OSC.

#include "brevalo/Engine.h"
#include "brevalo/Materials.h"
#include "brevalo/Room.h"
#include "ImpulseResponseHandover.h"
#include "OscDatagramGate.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_osc/juce_osc.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** Preset keys and display names, indexed by "presetIndex". */
extern const juce::StringArray kPresetIds;
extern const juce::StringArray kPresetNames;

class BrevaloRoomProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private juce::OSCReceiver::ListenerWithOSCAddress<juce::OSCReceiver::MessageLoopCallback>
{
public:
    /** Whether an instance listens for OSC. Plug-in instances do; offline tools that build
        rooms from the same code leave the port to the user's running instances. */
    enum class OscListening { on, off };

    explicit BrevaloRoomProcessor (OscListening osc = OscListening::on);
    ~BrevaloRoomProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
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

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    /** Asks the worker for a new impulse response; callable from any thread, never waits
        for a build. Requests made during a build fold into one further build. */
    void requestRebuild();

    /** The room the current parameters describe, at the prepared sample rate
        (48 kHz before the first prepareToPlay). */
    brevalo::Room makeRoomFromParams() const;
    /** The same room for a given sample rate (48 kHz when the rate is not positive). */
    brevalo::Room makeRoomFromParams (double sampleRate) const;

    /** One build's results before anything is published. */
    struct ImpulseResponseBuild
    {
        brevalo::Room room;
        std::unique_ptr<brevalo::Engine> engine; // empty when the room yielded no samples
        std::array<double, brevalo::kOctaveBands.size()> bandRt60 {};
        double irLengthSeconds = 0.0;
        double t60Seconds = 0.0;
    };
    /** Builds the impulse response of the current parameters at `sampleRate` exactly as
        the rebuild worker does, without touching the processor's published state. */
    ImpulseResponseBuild computeImpulseResponse (double sampleRate) const;

    /** Test seams; the plug-in itself never reads or sets them. The count covers builds
        that ran to completion or left early. The hook runs on the worker at the start of
        every build, so a test can hold a build open; set it before any build is requested. */
    int getCompletedBuildCount() const noexcept { return completedBuilds.load(); }
    void setBuildStartHookForTesting (std::function<void()> hook) { buildStartHook = std::move (hook); }

    /** Applies one OSC message to the parameters (the receiver's callback lands here). */
    void handleOscMessage (const juce::OSCMessage& message);

    /** True while OSC messages on 127.0.0.1:oscPort reach this instance. */
    bool isOscConnected() const noexcept { return oscConnected; }
    int getOscPort() const noexcept { return oscPort; }

private:
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void oscMessageReceived (const juce::OSCMessage& message) override;

    void buildIRJob();
    void workerLoop();
    void stopWorker();
    void connectOsc();
    void disconnectOsc();
    void processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    void loadPublishedImpulseResponse();

    // Declared first: the receiver reads from a socket the gate owns.
    std::unique_ptr<OscDatagramGate> oscGate;
    juce::OSCReceiver oscReceiver;
    int oscPort = 9001;
    bool oscConnected = false;

public:
    juce::AudioProcessorValueTreeState apvts;

private:
    std::mutex engineMutex;
    std::unique_ptr<brevalo::Engine> engine;

public:
    std::atomic<double> irLengthSeconds { 0.0 };
    std::atomic<double> t60Seconds { 0.0 };

private:
    juce::dsp::Convolution convolution { juce::dsp::Convolution::NonUniform { 256 } };
    // Finished responses wait here until the thread that processes loads them.
    ImpulseResponseHandover irHandover;
    juce::dsp::ProcessSpec spec {};
    // The worker reads the rate while a host thread may be preparing: hand it over atomically.
    std::atomic<double> preparedSampleRate { 0.0 };

    std::thread workerThread;
    std::atomic<bool> quitRequested { false };
    std::atomic<bool> rebuildRequested { false };
    std::mutex workerMutex;
    std::condition_variable workerCv;
    std::atomic<int> completedBuilds { 0 };
    std::function<void()> buildStartHook;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dryWetSmoothed;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gainSmoothed;
    // Sized in prepareToPlay so that the audio thread never allocates.
    juce::AudioBuffer<float> dryBuffer;
    bool convolutionPrepared = false;

    std::atomic<float>* dryWetValue = nullptr;
    std::atomic<float>* outputGainValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevaloRoomProcessor)
};
