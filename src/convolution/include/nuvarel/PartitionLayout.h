#pragma once
// How a response is cut: a short direct FIR head for the first samples, then uniform
// FFT levels whose partition size grows fourfold. Level 0 (the head's size) runs as soon
// as each of its blocks of input is complete, so it adds no latency. Every later level
// starts at twice its own partition size into the response, which leaves it one whole
// period to do its work: that work is spread over the period instead of done at once.
//
// The layout depends only on the longest response to be run and on the largest
// partition, never on the host's block size or sample rate.

#include <vector>

namespace nuvarel
{
class PartitionLayout
{
public:
    static constexpr int headLength = 64; // direct FIR taps; also the work tick
    // Measured on a 20 s room silent after 3 s: 1024 makes each tick's work the most even,
    // but streams four times the spectra per sample and cost 1.4-2x zita-convolver's CPU
    // (worse with eight instances); 4096 costs less than zita and its 8192-point FFTs, one
    // per tick, still stay within a few times the median 64-sample call.
    static constexpr int defaultMaxPartition = 4096;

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
        of at most `maxPartition` samples (a power of four times headLength). */
    explicit PartitionLayout (int maxResponseLength, int maxPartition = defaultMaxPartition);

    int maxResponseLength() const noexcept { return maxLength; }
    const std::vector<Level>& levels() const noexcept { return levelList; }

    bool operator== (const PartitionLayout& other) const noexcept;
    bool operator!= (const PartitionLayout& other) const noexcept { return ! (*this == other); }

private:
    int maxLength = 0;
    std::vector<Level> levelList;
};
} // namespace nuvarel
