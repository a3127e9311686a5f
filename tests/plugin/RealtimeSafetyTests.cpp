// What the audio thread does inside processBlock and the host's parameter changes: heap
// allocations, mutex locks, condition-variable calls and system calls, counted on threads
// that opt in. The global allocator and the pthread entry points are replaced for this
// binary only, so the worker and the convolution's loader may allocate and lock meanwhile.
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>
#include <semaphore.h>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationCount { 0 };
std::atomic<long> lockCount { 0 };
std::atomic<long> conditionCount { 0 };
std::atomic<long> systemCallCount { 0 };

void* countedAlloc (std::size_t size)
{
    if (countingThisThread)
        ++allocationCount;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

template <typename Function>
Function real (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

// Looked up before main, so that no lookup happens on a counted thread.
const auto realMutexLock = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_lock");
const auto realMutexTryLock = real<int (*) (pthread_mutex_t*)> ("pthread_mutex_trylock");
const auto realCondSignal = real<int (*) (pthread_cond_t*)> ("pthread_cond_signal");
const auto realCondBroadcast = real<int (*) (pthread_cond_t*)> ("pthread_cond_broadcast");
const auto realCondWait = real<int (*) (pthread_cond_t*, pthread_mutex_t*)> ("pthread_cond_wait");
const auto realCondTimedWait =
    real<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> ("pthread_cond_timedwait");
const auto realSemPost = real<int (*) (sem_t*)> ("sem_post");
const auto realSyscall = real<long (*) (long, long, long, long, long, long, long)> ("syscall");

// Where this thread's locks are counted: the plug-in's, or JUCE's alone (see JuceOnlyTwin).
thread_local std::atomic<long>* lockCounter = &lockCount;
std::atomic<long> juceOnlyLockCount { 0 };

void countLock()
{
    if (countingThisThread)
        ++*lockCounter;
}

void countCondition()
{
    if (countingThisThread)
        ++conditionCount;
}
} // namespace

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingThisThread)
        ++allocationCount;
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* m)
    {
        countLock();
        return realMutexLock (m);
    }
    int pthread_mutex_trylock (pthread_mutex_t* m)
    {
        countLock();
        return realMutexTryLock (m);
    }
    int pthread_cond_signal (pthread_cond_t* c)
    {
        countCondition();
        return realCondSignal (c);
    }
    int pthread_cond_broadcast (pthread_cond_t* c)
    {
        countCondition();
        return realCondBroadcast (c);
    }
    int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
    {
        countCondition();
        return realCondWait (c, m);
    }
    int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* t)
    {
        countCondition();
        return realCondTimedWait (c, m, t);
    }
    int sem_post (sem_t* s)
    {
        countCondition();
        return realSemPost (s);
    }
    long syscall (long number, ...)
    {
        if (countingThisThread)
            ++systemCallCount; // futex waits and wakes made by hand land here
        va_list args;
        va_start (args, number);
        long a[6];
        for (auto& v : a)
            v = va_arg (args, long);
        va_end (args);
        return realSyscall (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }
}

using namespace testsupport;

namespace
{
/** The same parameters in the same value tree, with nothing of the plug-in behind them:
    whatever locking a change costs here is JUCE's own (its parameter and value-tree
    listener bookkeeping, done by whichever thread changes a value; the host's wrapper
    does that on the audio thread). */
class JuceOnlyTwin : public juce::AudioProcessor
{
public:
    juce::AudioProcessorValueTreeState state { *this, nullptr, "state", PluginParameters::createLayout() };

    const juce::String getName() const override { return "twin"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

} // namespace

TEST (RealtimeSafety, ProcessBlockAndRoomAutomationNeitherAllocateNorLockNorCallTheSystem)
{
    BrevaloRoomProcessor p;
    JuceOnlyTwin twin;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (5);
    long hostChanges = 0;

    // The room-shaping parameters, changed on the processing thread before each block as
    // JUCE's VST3 wrapper does with the host's automation.
    auto& parameters = p.parameters;
    juce::RangedAudioParameter* const automated[] = { &parameters[Param::roomSize], &parameters[Param::distance],
                                                      &parameters[Param::damping], &parameters[Param::sourceX],
                                                      &parameters[Param::filterMode] };

    const auto runBlocks = [&] (int count, int blockSize, bool automate)
    {
        for (int b = 0; b < count; ++b)
        {
            buffer.setSize (2, blockSize, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            countingThisThread = true;
            if (automate)
            {
                auto* parameter = automated[b % std::size (automated)];
                // Never the same value twice, so every round leaves a new room behind.
                const auto golden = std::fmod (0.618034f * static_cast<float> (hostChanges), 1.0f);
                parameter->setValueNotifyingHost (0.2f + 0.6f * golden);
                // The same change on the twin, counted apart: what JUCE alone locks for it.
                lockCounter = &juceOnlyLockCount;
                twin.state.getParameter (parameter->getParameterID())->setValueNotifyingHost (0.2f + 0.6f * golden);
                lockCounter = &lockCount;
                ++hostChanges;
            }
            p.processBlock (buffer, midi);
            countingThisThread = false;
        }
    };

    // Through the first build, the convolution's switch to the new room, a change of
    // room, and blocks of odd sizes, including empty ones and more than announced; then
    // thousands of blocks with a room parameter automated in every one, while the worker
    // builds and the audio thread takes the new rooms.
    runBlocks (200, 512, false);
    waitFor ([&] { return p.getCompletedBuildCount() >= 1; });
    runBlocks (200, 512, false);
    set (p, "presetIndex", 3.0f);
    set (p, "outputGain", -6.0f);
    waitFor ([&] { return p.getCompletedBuildCount() >= 2; });
    for (int size : { 0, 1, 7, 333, 512, 2048 })
        runBlocks (20, size, false);
    set (p, "presetIndex", 0.0f);
    const auto buildsBefore = p.getCompletedBuildCount();
    for (int round = 0; round < 20; ++round)
    {
        const auto builds = p.getCompletedBuildCount();
        runBlocks (150, 64, true);
        // Let the worker land a room before the next round, so rooms arrive between blocks.
        waitFor ([&] { return p.getCompletedBuildCount() > builds; }, std::chrono::seconds (5));
    }

    EXPECT_GE (p.getCompletedBuildCount(), buildsBefore + 20) << "the automation must have rebuilt rooms";
    EXPECT_EQ (allocationCount.load(), 0);
    EXPECT_GE (juceOnlyLockCount.load(), hostChanges) << "JUCE's own listener locks were seen";
    EXPECT_EQ (lockCount.load(), juceOnlyLockCount.load()) << "no lock beyond JUCE's own parameter bookkeeping";
    EXPECT_EQ (conditionCount.load(), 0);
    EXPECT_EQ (systemCallCount.load(), 0);
}

TEST (RealtimeSafety, TheCountersSeeAllocationsLocksAndWakeUps)
{
    countingThisThread = true;
    auto* leak = new std::vector<int> (100);
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    std::condition_variable cv;
    cv.notify_all();
    countingThisThread = false;
    delete leak;
    EXPECT_GE (allocationCount.exchange (0), 1);
    EXPECT_GE (lockCount.exchange (0), 1);
    EXPECT_GE (conditionCount.exchange (0), 1);
}
