#include "BrevaloRoomProcessor.h"
#include "BrevaloRoomEditor.h"
#include "SavedStateCodec.h"

namespace nuvarel
{
namespace
{
// The saved state's property naming the Binaural listener's SOFA file.
const juce::Identifier kHrtfFileProperty { "hrtfFile" };
} // namespace

BrevaloRoomProcessor::BrevaloRoomProcessor (OscListening listening)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "state", PluginParameters::createLayout()),
      scheduler (parameters.roomShape())
{
    if (listening == OscListening::on)
        osc = std::make_unique<OscRemoteControl> (parameters);
}

BrevaloRoomProcessor::~BrevaloRoomProcessor()
{
    osc.reset();
    stopMeasuring = true; // a measurement in progress leaves at once
    worker.stop();
}

const juce::String BrevaloRoomProcessor::getName() const { return "Nuvarel"; }

brevalo::Room BrevaloRoomProcessor::currentRoom() const
{
    return roomFor (currentRoomSettings(), preparedSampleRate.load());
}

bool BrevaloRoomProcessor::rebuildIfPending (BuildScheduler::Look look)
{
    std::lock_guard<std::mutex> lock (buildMutex);
    // Offline, only the render builds, at points of its own audio time: a build landing
    // whenever the wall clock lets the worker in would make two bounces differ.
    if (look == BuildScheduler::Look::worker && isNonRealtime())
        return false;
    audioPath.collectRetired();
    const auto clock =
        look == BuildScheduler::Look::worker ? BuildScheduler::Clock::wall : BuildScheduler::Clock::audio;
    switch (scheduler.next (look, parameters.roomShape(), worker.requestCount(), timeOn (clock),
                            [this] { return audioPath.takeJump(); }))
    {
        case BuildScheduler::Action::nothing:
            return false;
        case BuildScheduler::Action::measure:
            measureAcousticsLocked();
            return false;
        case BuildScheduler::Action::giveBack:
            roomBuilder.rest();
            return false;
        case BuildScheduler::Action::followMotion:
            return true;
        case BuildScheduler::Action::build:
            buildAndPublishLocked (clock);
            return true;
    }
    return false;
}

BuildScheduler::Time BrevaloRoomProcessor::timeOn (BuildScheduler::Clock clock) const noexcept
{
    return clock == BuildScheduler::Clock::audio ? BuildScheduler::Time::audio (samplesSincePrepare)
                                                 : BuildScheduler::Time::wallNow();
}

void BrevaloRoomProcessor::buildAndPublishLocked (BuildScheduler::Clock clock)
{
    // Counted however the build ends: an exception leaves the previous room playing.
    struct CountOnExit
    {
        std::atomic<int>& count;
        ~CountOnExit() { ++count; }
    } countOnExit { completedBuilds };

    if (buildStartHook)
        buildStartHook();
    // Before the first prepareToPlay the room layer builds at 48 kHz.
    const auto settings = currentRoomSettings();
    const auto hrtfAsked = getHrtfFile();
    roomBuilder.setHrtfFile (hrtfAsked.toStdString());
    auto response = roomBuilder.build (settings, preparedSampleRate.load());
    if (settings.listener == 1)
    {
        std::lock_guard<std::mutex> lock (hrtfMutex);
        hrtfMessage = juce::String::fromUTF8 (roomBuilder.hrtfStatus().c_str());
        hrtfUsed = roomBuilder.hrtfUse();
        hrtfUsedFor = hrtfAsked;
    }
    if (response.samples.empty())
        return;
    audioPath.publishResponse (response.samples, response.rightSamples, response.motion);
    audioPath.publishDry (response.dryLeft, response.dryRight);
    figures.publish (response.figures);
    // Kept until the worker is idle and the room has rested, then measured (a newer room
    // replaces it first).
    scheduler.published (response.figures.lengthSeconds, timeOn (clock));
    unmeasured = std::move (response);
}

void BrevaloRoomProcessor::measureAcousticsLocked()
{
    const auto stop = [this]
    { return stopMeasuring.load() || scheduler.workWaiting (parameters.roomShape(), worker.requestCount()); };
    const auto acoustics =
        RoomAcoustics::measure (unmeasured.samples, unmeasured.rightSamples, unmeasured.room.sampleRate, stop);
    if (! acoustics)
        return; // a change came first: it is built, and its room measured when idle again
    auto measured = unmeasured.figures;
    measured.acoustics = *acoustics;
    figures.publish (measured);
    scheduler.measured();
    unmeasured = {};
}

void BrevaloRoomProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A measurement holding the build lock gives way to the host.
    stopMeasuring = true;
    std::lock_guard<std::mutex> lock (buildMutex);
    stopMeasuring = false;
    preparedBlockSize = maximumExpectedSamplesPerBlock;
    startFromSilenceLocked (sampleRate);
}

void BrevaloRoomProcessor::startFromSilenceLocked (double sampleRate)
{
    preparedSampleRate.store (sampleRate);
    audioPath.prepare (sampleRate, preparedBlockSize,
                       juce::jmax (getTotalNumInputChannels(), getTotalNumOutputChannels()),
                       { parameters.plain (Param::dryWet), parameters.plain (Param::outputGain) });
    // A bounce starts here: its audio time counts from its first sample.
    samplesSincePrepare = 0;
    lastBlockOffline = isNonRealtime();
    // Built here, on the preparing thread, so the very first block already sounds in the room.
    const auto clock = isNonRealtime() ? BuildScheduler::Clock::audio : BuildScheduler::Clock::wall;
    scheduler.restart (parameters.roomShape(), worker.requestCount(), sampleRate, clock);
    try
    {
        buildAndPublishLocked (clock);
    }
    catch (const std::exception&)
    {
        // No memory for this room now, or no FFT plan: the worker tries again at the next request.
        worker.request();
    }
}

void BrevaloRoomProcessor::releaseResources() { audioPath.release(); }

void BrevaloRoomProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, false);
}

void BrevaloRoomProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    render (buffer, true);
}

void BrevaloRoomProcessor::render (juce::AudioBuffer<float>& buffer, bool bypassed)
{
    juce::ScopedNoDenormals noDenormals;
    wakeOnChange.noteAudioThread();
    if (isNonRealtime() && ! lastBlockOffline && samplesSincePrepare > 0 && preparedSampleRate.load() > 0.0)
    {
        // A bounce that starts without a prepare (Ardour switches to offline at its export's
        // pre-roll, after playing for as long as the session was idle) starts from silence as
        // one after prepareToPlay does: the convolution's partitions and the build grid then
        // fall on the same samples in every bounce, whatever real-time playback came before.
        stopMeasuring = true;
        std::lock_guard<std::mutex> lock (buildMutex);
        stopMeasuring = false;
        startFromSilenceLocked (preparedSampleRate.load());
    }
    lastBlockOffline = isNonRealtime();
    // Offline, the room follows the parameters at points of audio time, whatever the wall
    // clock says, so two bounces come out identical.
    if (isNonRealtime())
    {
        try
        {
            rebuildIfPending (BuildScheduler::Look::offlineBlock);
        }
        catch (const std::exception&)
        {
            // As on the worker: the previous room plays on and the next request tries again;
            // nothing may leave the host's call.
            worker.request();
        }
    }
    samplesSincePrepare += buffer.getNumSamples();
    audioPath.process (buffer, parameters.plain (Param::dryWet), parameters.plain (Param::outputGain), bypassed,
                       parameters.roomSettings());
}

// Constant: JUCE's VST3 client never tells a host that the tail changed, so the tail must
// cover every response the plug-in can make.
double BrevaloRoomProcessor::getTailLengthSeconds() const { return ReverbAudioPath::kMaxResponseSeconds; }
bool BrevaloRoomProcessor::acceptsMidi() const { return false; }
bool BrevaloRoomProcessor::producesMidi() const { return false; }
bool BrevaloRoomProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* BrevaloRoomProcessor::createEditor() { return new BrevaloRoomEditor (*this); }
bool BrevaloRoomProcessor::hasEditor() const { return true; }

int BrevaloRoomProcessor::getNumPrograms() { return 1; }
int BrevaloRoomProcessor::getCurrentProgram() { return 0; }
void BrevaloRoomProcessor::setCurrentProgram (int) {}

// Hosts and validators expect every published program to carry a name.
const juce::String BrevaloRoomProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void BrevaloRoomProcessor::changeProgramName (int, const juce::String&) {}

void BrevaloRoomProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    SavedStateCodec::write (apvts.copyState(), destData);
}

void BrevaloRoomProcessor::setHrtfFile (const juce::String& path)
{
    {
        std::lock_guard<std::mutex> lock (hrtfMutex);
        hrtfFile = path;
    }
    apvts.state.setProperty (kHrtfFileProperty, path, nullptr);
    requestRebuild();
}

juce::String BrevaloRoomProcessor::getHrtfFile() const
{
    std::lock_guard<std::mutex> lock (hrtfMutex);
    return hrtfFile;
}

juce::String BrevaloRoomProcessor::hrtfStatus() const
{
    std::lock_guard<std::mutex> lock (hrtfMutex);
    return hrtfMessage;
}

SpatialRoomBuilder::HrtfUse BrevaloRoomProcessor::hrtfUse() const
{
    std::lock_guard<std::mutex> lock (hrtfMutex);
    // A file chosen since the last binaural build is not known to fail yet.
    return hrtfUsedFor == hrtfFile ? hrtfUsed : SpatialRoomBuilder::HrtfUse::asChosen;
}

void BrevaloRoomProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that is not ours to read changes nothing.
    if (const auto tree = SavedStateCodec::read (data, sizeInBytes); tree.isValid())
    {
        apvts.replaceState (tree);
        // The HRTF file comes with the project; a state without one plays the packaged set.
        const auto path = tree.getProperty (kHrtfFileProperty).toString();
        std::lock_guard<std::mutex> lock (hrtfMutex);
        hrtfFile = path;
    }
    // Whatever the block held, the room must match the parameters as they now stand.
    requestRebuild();
}

bool BrevaloRoomProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in.size() < 1 || out.size() < 1)
        return false;
    if (in != out)
        return false;
    return out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
}
} // namespace nuvarel

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new nuvarel::BrevaloRoomProcessor(); }
