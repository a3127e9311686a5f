#include "BrevaloRoomProcessor.h"
#include "BrevaloRoomEditor.h"
#include "SavedStateCodec.h"

#include <cmath>
#include <cstring>

namespace nuvarel
{
namespace
{
constexpr double kFallbackSampleRate = 48000.0;

// What moves a source or a microphone: the expert positions and, for a preset, Distance.
constexpr std::array<Param, 7> kPositionParams { Param::sourceX, Param::sourceY, Param::sourceZ, Param::micX,
                                                 Param::micY,    Param::micZ,    Param::distance };

using Positions = std::array<float, kPositionParams.size()>;

/** Keeps `now` in `last` and tells whether it differs, bitwise (a NaN must not move forever). */
bool takeIfMoved (Positions& last, const Positions& now)
{
    if (std::memcmp (now.data(), last.data(), sizeof (now)) == 0)
        return false;
    last = now;
    return true;
}

bool isPosition (std::size_t index)
{
    for (auto p : kPositionParams)
        if (indexOf (p) == index)
            return true;
    return false;
}
} // namespace

BrevaloRoomProcessor::BrevaloRoomProcessor (OscListening listening)
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "state", PluginParameters::createLayout()),
      lastRoomShape (parameters.roomShape())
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

bool BrevaloRoomProcessor::rebuildIfPending (BuildCheck check)
{
    std::lock_guard<std::mutex> lock (buildMutex);
    // Offline, only the render builds, at points of its own audio time: a build landing
    // whenever the wall clock lets the worker in would make two bounces differ.
    if (check == BuildCheck::worker && isNonRealtime())
        return false;
    audioPath.collectRetired();
    const auto requests = worker.requestCount();
    const auto shape = parameters.roomShape();
    // Bitwise: a value that does not compare equal to itself must not rebuild forever.
    const bool changed =
        check != BuildCheck::requestsOnly && std::memcmp (shape.data(), lastRoomShape.data(), sizeof (shape)) != 0;
    if (! changed && requests == servedRequests)
    {
        // Nothing to build: time to measure the room that plays.
        if (check == BuildCheck::worker)
            measureAcousticsLocked();
        return false;
    }
    if (changed && requests == servedRequests && followsMotionLocked (shape))
        return true;
    // Recorded before the build: whatever arrives during it asks for exactly one more.
    lastRoomShape = shape;
    servedRequests = requests;
    buildAndPublishLocked();
    return true;
}

bool BrevaloRoomProcessor::followsMotionLocked (const std::array<float, kNumParameters>& shape)
{
    for (std::size_t i = 0; i < shape.size(); ++i)
        if (! isPosition (i) && std::memcmp (&shape[i], &lastRoomShape[i], sizeof (float)) != 0)
            return false; // another room
    if (audioPath.takeJump())
        return false; // too fast to be a movement: a change of room
    if (isNonRealtime())
    {
        // A bounce's first block builds the room its automation starts with, wherever the
        // positions stood before: the bounce then depends on nothing but its own automation.
        if (samplesSincePrepare == 0)
            return false;
        // Audio time, so that two bounces build at the same samples.
        const auto rate = preparedSampleRate.load();
        const auto rest = static_cast<std::int64_t> (kRestSeconds * (rate > 0.0 ? rate : kFallbackSampleRate));
        return samplesSincePrepare - lastMoveSample < rest;
    }
    const auto now = std::chrono::steady_clock::now();
    if (takeIfMoved (seenPositions, currentPositions()))
        seenMovingAt = now;
    return now - seenMovingAt < std::chrono::duration<double> (kRestSeconds);
}

std::array<float, 7> BrevaloRoomProcessor::currentPositions() const noexcept
{
    Positions positions {};
    for (std::size_t i = 0; i < positions.size(); ++i)
        positions[i] = parameters.plain (kPositionParams[i]);
    return positions;
}

void BrevaloRoomProcessor::buildAndPublishLocked()
{
    // Counted however the build ends: an exception leaves the previous room playing.
    struct CountOnExit
    {
        std::atomic<int>& count;
        ~CountOnExit() { ++count; }
    } countOnExit { completedBuilds };

    if (buildStartHook)
        buildStartHook();
    const auto rate = preparedSampleRate.load();
    auto response = roomBuilder.build (currentRoomSettings(), rate > 0.0 ? rate : kFallbackSampleRate);
    if (response.samples.empty())
        return;
    audioPath.publishResponse (response.samples, response.rightSamples, response.motion);
    builtLengthSeconds = response.figures.lengthSeconds;
    figures.publish (response.figures);
    // Kept until the worker is idle and the room has rested, then measured (a newer room
    // replaces it first).
    unmeasured = std::move (response);
    lastBuildTime = std::chrono::steady_clock::now();
}

void BrevaloRoomProcessor::measureAcousticsLocked()
{
    if (unmeasured.samples.empty() || std::chrono::steady_clock::now() - lastBuildTime < kMeasureAfterRest)
        return;
    const auto stop = [this]
    {
        const auto shape = parameters.roomShape();
        return stopMeasuring.load() || worker.requestCount() != servedRequests
               || std::memcmp (shape.data(), lastRoomShape.data(), sizeof (shape)) != 0;
    };
    const auto acoustics =
        RoomAcoustics::measure (unmeasured.samples, unmeasured.rightSamples, unmeasured.room.sampleRate, stop);
    if (! acoustics)
        return; // a change came first: it is built, and its room measured when idle again
    auto measured = unmeasured.figures;
    measured.acoustics = *acoustics;
    figures.publish (measured);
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
    // A bounce starts here: its grid counts from its first sample.
    samplesSincePrepare = 0;
    lastMoveSample = 0;
    lastPositions = currentPositions();
    nextGridSample = 0;
    gridSamples = std::max<std::int64_t> (1, std::llround (kOfflineBuildGridSeconds * sampleRate));
    lastBlockOffline = isNonRealtime();

    // Built here, on the preparing thread, so the very first block already sounds in the room.
    lastRoomShape = parameters.roomShape();
    servedRequests = worker.requestCount();
    try
    {
        buildAndPublishLocked();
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
    // Offline, the room follows the parameters at points of audio time, whatever the wall
    // clock says, so two bounces come out identical; a bounce with automation builds at most
    // ten rooms a second, not one per block. A request (a restore, "IR vernieuwen") is built at
    // the block it arrived before.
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
    if (isNonRealtime())
    {
        // When a position last moved, in audio time: the room is rebuilt once it rests.
        if (takeIfMoved (lastPositions, currentPositions()))
            lastMoveSample = samplesSincePrepare;
        const bool atGridPoint = samplesSincePrepare >= nextGridSample;
        if (atGridPoint)
        {
            const auto rate = preparedSampleRate.load();
            const auto step =
                std::max (kOfflineBuildGridSeconds, kOfflineBuildGridShareOfLength * builtLengthSeconds.load());
            gridSamples = std::max<std::int64_t> (1, std::llround (step * rate));
            nextGridSample = (samplesSincePrepare / gridSamples + 1) * gridSamples;
        }
        try
        {
            rebuildIfPending (atGridPoint ? BuildCheck::requestsAndRoomChanges : BuildCheck::requestsOnly);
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

void BrevaloRoomProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A block that is not ours to read changes nothing.
    if (const auto tree = SavedStateCodec::read (data, sizeInBytes); tree.isValid())
        apvts.replaceState (tree);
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
