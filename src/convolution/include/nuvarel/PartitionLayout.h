#pragma once
// How a response is cut: a short direct FIR head for the first samples, then uniform
// FFT levels whose partition size grows fourfold (the last step may be twofold). Level 0
// (the head's size) runs as soon as each of its blocks of input is complete, so it adds no
// latency. Every later level starts at twice its own partition size into the response,
// which leaves it one whole period to do its work: that work is spread over the period
// instead of done at once.
//
// The response is run in components: the head (component 0) and each level (component
// level + 1). A new response takes over each component on its own, at the first sample
// whose output that component can give for it without replaying past work in one go.
//
// The layout depends only on the longest response to be run and on the largest
// partition, never on the host's block size.

#include <cstdint>
#include <vector>

namespace nuvarel
{
class PartitionLayout
{
public:
    static constexpr int headLength = 64; // direct FIR taps; also the work tick
    // The layout's own default, for callers that do not choose by the sample rate: 1024
    // makes each tick's work the most even but streams four times the spectra per sample
    // (1.4-2x zita-convolver's CPU at 48 kHz on a dense 20 s room).
    static constexpr int defaultMaxPartition = 4096;

    /** The largest partition for a sample rate: 8192 at 44.1 and 48 kHz, 16384 at 88.2 and
        96 kHz, 32768 at 176.4 and 192 kHz (halved for each octave below 48 kHz): some
        0.17 s at every rate. The largest level's multiply-adds stream its spectra from
        memory every period, so their cost per second halves each time the partition doubles
        (a dense 20 s pair at 48 kHz/64, the audio's pace, engines interleaved in one run:
        8192 costs 20-25 % less than 4096, 16384 another 19 % less). The late part of a new
        response, from 0.34 s on, comes in within about 0.51 s (3 partitions); the early
        part, from the smaller levels, within a block and the cross-fade. Larger still would
        hold the late part back a second. */
    static int maxPartitionFor (double sampleRate) noexcept;

    struct Level
    {
        int partition = 0;      // N: samples per partition (FFT size 2N)
        int firstPartition = 0; // q0: the level starts at q0 * N samples into the response
        int partitions = 0;     // M: partitions in the level
        int offset() const noexcept { return firstPartition * partition; }
        int end() const noexcept { return (firstPartition + partitions) * partition; }
    };

    PartitionLayout() = default;

    /** Covers responses of up to `maxResponseLength` samples (at least 1) with partitions
        of at most `maxPartition` samples (a power of two, at least headLength). */
    explicit PartitionLayout (int maxResponseLength, int maxPartition = defaultMaxPartition);

    int maxResponseLength() const noexcept { return maxLength; }
    const std::vector<Level>& levels() const noexcept { return levelList; }

    /** The head and one per level. */
    int numComponents() const noexcept { return 1 + static_cast<int> (levelList.size()); }

    /** Samples [first, end) of the response that component `c` runs. */
    int componentStart (int c) const noexcept
    {
        return c == 0 ? 0 : levelList[static_cast<std::size_t> (c - 1)].offset();
    }
    int componentEnd (int c) const noexcept
    {
        return c == 0 ? headLength : levelList[static_cast<std::size_t> (c - 1)].end();
    }

    /** A response taken when `now` samples have been processed gives component `c`'s output
        from this sample on. The head at once; a level joins at its next period of work (the
        first tick after `now` at which a period starts), sums the older partitions of its
        first block in that period and finishes the block in the next: its output is
        complete from there, within three of its partitions of `now`. */
    std::int64_t takeOverSample (int c, std::int64_t now) const noexcept;

    /** The first work tick (ticks run after every headLength-th sample) at which component
        `c` of a response taken at `now` runs. */
    std::int64_t joinTick (int c, std::int64_t now) const noexcept;

    /** The first tick at which that response finishes an output block of component `c`:
        one period after it joined. */
    std::int64_t finishTick (int c, std::int64_t now) const noexcept;

    bool operator== (const PartitionLayout& other) const noexcept;
    bool operator!= (const PartitionLayout& other) const noexcept { return ! (*this == other); }

private:
    int maxLength = 0;
    std::vector<Level> levelList;
};
} // namespace nuvarel
