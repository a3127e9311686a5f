#pragma once
// What the convolution and audio-path benchmarks feed both sides: noise that depends only on
// (channel, sample index), so a runner hears the same signal however it cuts its blocks, and
// the response both sides play. Also the heap figure both benchmarks print.

#include <cstddef>
#include <cstdint>
#include <malloc.h>
#include <string>
#include <vector>

namespace nuvarel::bench
{
/** Untimed warm-up runs in blocks this large (the plug-in is prepared for it). */
inline constexpr int kWarmUpBlock = 4096;
/** Input history before anything is timed: more than the plug-in's longest response
    (20.25 s with its longest pre-delay), so every case runs with its response's whole length
    of history, whatever the room. */
inline constexpr double kHistorySeconds = 21.0;
/** Audio between two changes of room in the "changes" case. */
inline constexpr double kChangeInterval = 0.25;
inline constexpr int kChannels = 2;

/** Heap in use by the whole process, every arena and mapped block included. */
inline std::size_t heapBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** White noise in [-0.5, 0.5): a function of channel and absolute sample index only. */
inline float noise (int channel, std::int64_t index) noexcept
{
    // splitmix64 of the pair: cheap, and no state to keep in step between runners.
    auto x = static_cast<std::uint64_t> (index) * 2u + static_cast<std::uint64_t> (channel) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<float> (x >> 40) * (1.0f / 16777216.0f) - 0.5f;
}

/** A response as both sides play it: `left` for output 0, `right` for output 1 (empty: `left`
    for both). With `inputsMixed` output c hears the mean of the inputs, as the plug-in's
    microphone pair does; otherwise output c hears input c. */
struct ResponseUnderTest
{
    std::string name;        // short, for the table: "dense", "default"
    std::string description; // for the section header
    std::vector<float> left, right;
    bool inputsMixed = false;
};

/** The subject's input for `count` samples from `start`, as zita must hear it too. */
inline void fillInput (float* const* channels, std::int64_t start, int count, bool mixed)
{
    for (int i = 0; i < count; ++i)
    {
        const auto a = noise (0, start + i), b = noise (1, start + i);
        channels[0][i] = mixed ? 0.5f * (a + b) : a;
        channels[1][i] = mixed ? 0.5f * (a + b) : b;
    }
}
} // namespace nuvarel::bench
