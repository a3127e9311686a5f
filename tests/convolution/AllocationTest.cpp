// Counts every global allocation and release while the audio-thread calls run: there must
// be none, neither in steady processing nor while responses change.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Counting is switched on only around the audio-thread calls, so setup and response preparation
// may allocate freely.
std::atomic<bool> counting { false };
std::atomic<int> allocations { 0 };
std::atomic<int> releases { 0 };

// Serves every replaced operator new. Alignments up to max_align_t (including 0) go to malloc and
// larger ones to posix_memalign. A zero size is raised so a non-null pointer comes back, and
// failure throws bad_alloc.
void* allocate (std::size_t size, std::size_t alignment)
{
    if (counting.load())
        ++allocations;
    void* p = nullptr;
    if (alignment <= alignof (std::max_align_t))
        p = std::malloc (size == 0 ? 1 : size);
    else if (posix_memalign (&p, alignment, size == 0 ? alignment : size) != 0)
        p = nullptr;
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

// Null pointers are not counted.
void release (void* p)
{
    if (p != nullptr && counting.load())
        ++releases;
    std::free (p);
}
} // namespace

// Replacing every global form, plain, array, sized and aligned, routes all new and delete in this
// binary through the counters.
void* operator new (std::size_t size) { return allocate (size, 0); }
void* operator new[] (std::size_t size) { return allocate (size, 0); }
void* operator new (std::size_t size, std::align_val_t a) { return allocate (size, static_cast<std::size_t> (a)); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocate (size, static_cast<std::size_t> (a)); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace nuvarel::test
{
namespace
{
TEST (ConvolutionEngineRealtime, ProcessingAndResponseChangesNeitherAllocateNorFree)
{
    // The counters see this binary's allocations at all.
    counting = true;
    // Proves the replacement is live: exactly one new and one delete must be seen, and exchange()
    // resets both counters to zero.
    delete new int (1);
    counting = false;
    ASSERT_EQ (1, allocations.exchange (0));
    ASSERT_EQ (1, releases.exchange (0));

    ConvolutionEngine engine;
    engine.prepare ({ 50'000, 2, 2, 1024 });
    const auto x = noise (512, 71);
    const float* in[] = { x.data(), x.data() + 256 };
    std::vector<float> left (256), right (256);
    float* out[] = { left.data(), right.data() };

    // Six rounds alternate mono and stereo responses. Block sizes 1 + (37·block mod 256) range
    // from 1 to 256, e.g. 1, 38, 75.
    for (std::uint32_t round = 0; round < 6; ++round)
    {
        // Worker side, not counted: make and publish a response (mono, then stereo).
        const auto h = decayingResponse (40'000, 72 + round);
        engine.publish (prepared (engine, round % 2 == 0 ? std::vector<std::vector<float>> { h }
                                                         : std::vector<std::vector<float>> { h, h }));
        counting = true;
        for (int block = 0; block < 40; ++block)
            engine.process (in, out, 1 + (block * 37) % 256);
        counting = false;
        EXPECT_TRUE (engine.hasResponse());
    }
    counting = true;
    // reset() is counted too and must neither allocate nor release.
    engine.reset();
    counting = false;
    EXPECT_EQ (0, allocations.load());
    EXPECT_EQ (0, releases.load());
}
} // namespace
} // namespace nuvarel::test
