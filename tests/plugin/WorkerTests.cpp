#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <stdexcept>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace testsupport;

TEST (Worker, ChangesDuringOneBuildFoldIntoOneFurtherBuild)
{
    BuildGate gate;
    BrevaloRoomProcessor p;
    gate.attach (p);
    p.requestRebuild();
    ASSERT_TRUE (gate.waitUntilStarted (1));

    for (int i = 0; i < 10; ++i)
        set (p, "length", 11.0f + static_cast<float> (i));
    gate.release();

    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 2; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (p.getCompletedBuildCount(), 2);
    EXPECT_EQ (gate.startedCount(), 2);
}

// At rest the worker looks seldom; wake() or work found brings it back at once. The resting
// interval here is a minute, so a look within seconds can only come from a wake.
TEST (Worker, LooksSeldomAtRestAndAtOnceWhenWokenOrBusy)
{
    std::atomic<int> looks { 0 };
    std::atomic<bool> findWork { false };
    RebuildWorker::Looks often;
    often.busy = std::chrono::milliseconds (1);
    often.resting = std::chrono::minutes (1);
    often.busySpell = std::chrono::milliseconds (50);
    RebuildWorker worker (
        [&]
        {
            ++looks;
            return findWork.exchange (false);
        },
        often);

    ASSERT_TRUE (waitFor ([&] { return looks.load() > 0; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the busy spell runs out
    const auto resting = looks.load();
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    EXPECT_LE (looks.load(), resting + 1) << "looked while resting";

    // Woken: it looks, and finding work keeps it looking often without further wakes.
    findWork = true;
    const auto beforeWake = looks.load();
    worker.wake();
    ASSERT_TRUE (waitFor ([&] { return looks.load() >= beforeWake + 5; }, std::chrono::seconds (10)));
    worker.stop();
}

// A change read on a thread that is not the message thread (a host's automation on its audio
// thread) wakes nothing, and is built at the worker's next look all the same.
TEST (Worker, AChangeOffTheMessageThreadIsBuiltAtTheNextLook)
{
    BrevaloRoomProcessor p;
    p.prepareToPlay (48000.0, 256);
    const auto builds = p.getCompletedBuildCount();
    std::thread ([&] { set (p, "length", 14.0f); }).join();
    EXPECT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() > builds; }));
}

TEST (Worker, OnlyRoomShapingParametersRequestBuilds)
{
    const char* const shaping[] = { "length",     "width",    "height",        "sourceX",     "sourceY",
                                    "sourceZ",    "micX",     "micY",          "micZ",        "roomSize",
                                    "distance",   "damping",  "imageOrder",    "presetIndex", "filterMode",
                                    "expertMode", "lateTail", "micPair",       "micSpacing",  "preDelay",
                                    "lowCut",     "highCut",  "responseLevel", "listener",    "headYaw" };
    for (const auto& spec : nuvarel::kParameterTable)
        EXPECT_EQ (spec.shapesRoom,
                   std::find (std::begin (shaping), std::end (shaping), std::string (spec.id)) != std::end (shaping))
            << spec.id;

    for (auto* id : shaping)
    {
        SCOPED_TRACE (id);
        BrevaloRoomProcessor p;
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->getValue() > 0.5f ? 0.1f : 0.9f);
        EXPECT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 1; }));
    }

    BrevaloRoomProcessor p;
    for (auto* id : { "dryWet", "outputGain" })
        p.apvts.getParameter (id)->setValueNotifyingHost (0.9f);
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (p.getCompletedBuildCount(), 0);
}

TEST (Worker, BuildsBelowTheAudioThreadsPriority)
{
    std::atomic<int> niceness { -100 };
    RebuildWorker worker (
        [&]
        {
            niceness = getpriority (PRIO_PROCESS, static_cast<id_t> (syscall (SYS_gettid)));
            return false;
        });
    worker.wake();
    ASSERT_TRUE (waitFor ([&] { return niceness != -100; }));
    EXPECT_EQ (niceness.load(), std::max (RebuildWorker::kNiceness, getpriority (PRIO_PROCESS, 0)));
}

TEST (Worker, IdleOrNeverPreparedInstancesBuildNothing)
{
    auto p = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (p->getCompletedBuildCount(), 0);
    p.reset(); // returns at once without a build
}

TEST (Worker, DestructionDuringABuildWaitsForItAndStartsNoOther)
{
    BuildGate gate;
    auto p = std::make_unique<BrevaloRoomProcessor> (BrevaloRoomProcessor::OscListening::off);
    gate.attach (*p);
    p->requestRebuild();
    ASSERT_TRUE (gate.waitUntilStarted (1));
    p->requestRebuild(); // pending when the destructor runs

    std::atomic<bool> destroyed { false };
    std::thread destroyer (
        [&]
        {
            p.reset();
            destroyed = true;
        });
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_FALSE (destroyed.load()) << "the destructor must wait for the running build";
    gate.release();
    destroyer.join();
    EXPECT_TRUE (destroyed.load());
    EXPECT_EQ (gate.startedCount(), 1);
}

TEST (Worker, PrepareBuildsOnItsOwnThreadThenChangesGoToTheWorker)
{
    BrevaloRoomProcessor p;
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> builtByCaller { false };
    p.setBuildStartHookForTesting (
        [&]
        {
            if (std::this_thread::get_id() == caller)
                builtByCaller = true;
        });
    p.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (builtByCaller.load()) << "the first block must already sound in the room";
    EXPECT_EQ (p.getCompletedBuildCount(), 1);
    EXPECT_DOUBLE_EQ (p.latestFigures().lengthSeconds, 1.0);

    builtByCaller = false;
    set (p, "presetIndex", 3.0f); // cathedral
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 2; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (p.getCompletedBuildCount(), 2) << "prepare left nothing pending";
    EXPECT_FALSE (builtByCaller.load());
    EXPECT_EQ (p.currentRoom().name, "Cathedral");
    EXPECT_GT (p.latestFigures().lengthSeconds, 1.5) << "the second build must have read the cathedral";
}

TEST (Worker, AFailingBuildKeepsThePreviousResponseAndTheWorkerAlive)
{
    BrevaloRoomProcessor p;
    std::atomic<int> calls { 0 };
    p.setBuildStartHookForTesting (
        [&]
        {
            if (++calls == 2)
                throw std::bad_alloc();
        });
    p.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 1; }));
    const auto length = p.latestFigures().lengthSeconds;
    ASSERT_DOUBLE_EQ (length, 1.0);

    set (p, "presetIndex", 3.0f);
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 2; }));
    EXPECT_DOUBLE_EQ (p.latestFigures().lengthSeconds, length);

    p.requestRebuild();
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == 3; }));
    EXPECT_GT (p.latestFigures().lengthSeconds, 1.5);
}

// Offline the render builds on the audio thread: a build that fails in any way (no memory,
// an FFT that cannot be planned) leaves the previous room playing and the host's call intact.
TEST (Worker, AFailingOfflineBuildNeverThrowsIntoTheHost)
{
    for (const bool outOfMemory : { true, false })
    {
        SCOPED_TRACE (outOfMemory ? "bad_alloc" : "runtime_error");
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        p.setNonRealtime (true);
        p.prepareToPlay (48000.0, 256);
        p.setBuildStartHookForTesting (
            [outOfMemory]
            {
                if (outOfMemory)
                    throw std::bad_alloc();
                throw std::runtime_error ("FFTW could not plan a transform");
            });
        set (p, "presetIndex", 3.0f);
        p.requestRebuild();
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        EXPECT_NO_THROW (p.processBlock (buffer, midi));
        EXPECT_DOUBLE_EQ (p.latestFigures().lengthSeconds, 1.0) << "Studio A plays on";
    }
}

// Switching the microphone pair on changes what the room hears (the mean of the inputs) only
// where the pair's response takes over: while it is being built, the old room plays on with
// its own input, so a hard-left source stays out of the right channel; then the pair brings
// it in.
TEST (Worker, ThePairsInputMixingSwitchesOnlyWhereThePairTakesOver)
{
    BuildGate gate;
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "dryWet", 1.0f);
    p.prepareToPlay (48000.0, 256);
    gate.attach (p);

    juce::Random random (7);
    juce::MidiBuffer midi;
    double rightEnergy = 0.0, leftEnergy = 0.0;
    const auto play = [&] (int blocks)
    {
        rightEnergy = leftEnergy = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> buffer (2, 256);
            buffer.clear();
            for (int i = 0; i < 256; ++i)
                buffer.setSample (0, i, random.nextFloat() - 0.5f);
            p.processBlock (buffer, midi);
            for (int i = 0; i < 256; ++i)
            {
                rightEnergy += static_cast<double> (buffer.getSample (1, i)) * buffer.getSample (1, i);
                leftEnergy += static_cast<double> (buffer.getSample (0, i)) * buffer.getSample (0, i);
            }
        }
    };
    play (40);
    EXPECT_EQ (0.0, rightEnergy);

    const auto builds = p.getCompletedBuildCount();
    const auto plain = p.playingResponse();
    EXPECT_NE (plain, 0u);
    set (p, "micPair", 1.0f);
    ASSERT_TRUE (gate.waitUntilStarted (1));
    play (40); // the pair is still being built
    EXPECT_EQ (0.0, rightEnergy);
    EXPECT_GT (leftEnergy, 0.0);
    EXPECT_EQ (p.playingResponse(), plain);

    gate.release();
    settle (p, builds + 1);
    EXPECT_EQ (p.playingResponse(), plain) << "published, but no block has taken it yet";
    play (1);
    EXPECT_NE (p.playingResponse(), plain) << "the next block takes the pair";
    play (40);  // the pair's response fades in
    play (100); // and plays: the right microphone hears the source too
    EXPECT_GT (rightEnergy, 0.1 * leftEnergy);
}

TEST (Worker, SwitchingExpertGeometryAloneRebuildsTheRoomItDescribes)
{
    // The expert room differs from the preset's; only the mode changes after the first build,
    // from the host and from a restored state, in real time and offline.
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    for (const auto& [id, value] : { std::pair { "length", 30.0f }, { "width", 20.0f }, { "height", 12.0f } })
        set (p, id, value);
    p.prepareToPlay (48000.0, 512);
    // The worker may have built the changes above before the preparation did (it is woken by
    // them); nothing is left to build once prepareToPlay returns.
    const auto prepared = p.getCompletedBuildCount();
    const auto lengthOf = [&] { return buildRoomResponse (p.currentRoomSettings(), 48000.0).figures.lengthSeconds; };
    const auto presetLength = lengthOf();
    ASSERT_DOUBLE_EQ (p.latestFigures().lengthSeconds, presetLength);

    juce::MemoryBlock expertState;
    set (p, "expertMode", 1.0f); // as host automation sets it
    p.getStateInformation (expertState);
    const auto expertLength = lengthOf();
    ASSERT_NE (expertLength, presetLength);
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == prepared + 1; }));
    EXPECT_DOUBLE_EQ (p.latestFigures().lengthSeconds, expertLength);

    set (p, "expertMode", 0.0f);
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() == prepared + 2; }));
    EXPECT_DOUBLE_EQ (p.latestFigures().lengthSeconds, presetLength);

    // Restored, offline: built at the next block.
    p.setNonRealtime (true);
    p.setStateInformation (expertState.getData(), static_cast<int> (expertState.getSize()));
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::MidiBuffer midi;
    p.processBlock (block, midi);
    EXPECT_EQ (p.getCompletedBuildCount(), prepared + 3);
    EXPECT_DOUBLE_EQ (p.latestFigures().lengthSeconds, expertLength);
}

// When there is nothing to build, the worker measures the room that plays and publishes its
// acoustic figures with the response's other figures; a change of room comes first and is
// measured in its turn.
TEST (Worker, TheIdleWorkerMeasuresTheRoomThatPlays)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    set (p, "micPair", 1.0f);
    p.prepareToPlay (48000.0, 256);
    ASSERT_TRUE (waitFor ([&] { return p.latestFigures().acoustics.measured != 0; }));
    const auto first = p.latestFigures();
    EXPECT_NE (0, first.acoustics.pair);
    EXPECT_TRUE (std::isfinite (first.acoustics.t20[4]));
    EXPECT_TRUE (std::isfinite (first.acoustics.iaccLate[4]));

    const auto builds = p.getCompletedBuildCount();
    set (p, "roomSize", 1.6f);
    ASSERT_TRUE (waitFor ([&] { return p.getCompletedBuildCount() > builds; }));
    ASSERT_TRUE (waitFor ([&] { return p.latestFigures().acoustics.measured != 0; }));
    const auto larger = p.latestFigures();
    EXPECT_GT (larger.lengthSeconds, first.lengthSeconds);
    EXPECT_GT (larger.acoustics.t20[4], first.acoustics.t20[4]);
}
