// Counts heap allocations made by the audio thread inside processBlock. The global
// allocator is replaced for this binary only; it counts on threads that opt in, so the
// convolution's loader and the rebuild worker may allocate freely meanwhile.
#include "ProcessorTestSupport.h"
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingThisThread = false;
std::atomic<long> allocationCount { 0 };

void* countedAlloc (std::size_t size)
{
    if (countingThisThread)
        ++allocationCount;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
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

using namespace testsupport;

TEST (RealtimeSafety, ProcessBlockNeverAllocates)
{
    BrevaloRoomProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (5);

    const auto runBlocks = [&] (int count, int blockSize) {
        for (int b = 0; b < count; ++b)
        {
            buffer.setSize (2, blockSize, false, false, true);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (c, i, random.nextFloat() - 0.5f);
            countingThisThread = true;
            p.processBlock (buffer, midi);
            countingThisThread = false;
        }
    };

    // Through the first build, the convolution's switch to the new room, a change of
    // room, and blocks of odd sizes, including empty ones and more than announced.
    runBlocks (200, 512);
    waitFor ([&] { return p.getCompletedBuildCount() >= 1; });
    runBlocks (200, 512);
    set (p, "presetIndex", 3.0f);
    set (p, "outputGain", -6.0f);
    waitFor ([&] { return p.getCompletedBuildCount() >= 2; });
    for (int size : { 0, 1, 7, 333, 512, 2048 })
        runBlocks (20, size);

    EXPECT_EQ (allocationCount.load(), 0);
}

TEST (RealtimeSafety, TheCounterSeesAllocations)
{
    countingThisThread = true;
    auto* leak = new std::vector<int> (100);
    countingThisThread = false;
    delete leak;
    EXPECT_GE (allocationCount.exchange (0), 2);
}
