#pragma once
// One impulse response (one or more channels) cut and transformed for a PartitionLayout.
// Made on a worker thread (it allocates and runs FFTs), then immutable: the audio thread
// only reads it. Partitions too quiet to matter are left out, so they cost nothing.

#include "nuvarel/AlignedAllocator.h"
#include "nuvarel/PartitionLayout.h"

#include <cstddef>
#include <vector>

namespace nuvarel
{
class PreparedResponse
{
public:
    /** Frequency-domain partition of one level: partition `index` within the level (0 is
        the level's first), its bins scaled by the inverse FFT's 1 / (2N). */
    struct Partition
    {
        int index = 0;
        const float* re = nullptr;
        const float* im = nullptr;
    };

    /** What the response's channels hear. */
    enum class InputMix
    {
        perInput, // each output hears its own input (output o: input o mod inputs)
        mean      // every output hears the mean of the inputs: microphones in one room
    };

    /** Worker thread. `channels[c]` holds `length` samples; length must be at least 1 and
        at most layout.maxResponseLength(). Throws std::invalid_argument otherwise. */
    PreparedResponse (const PartitionLayout& layout, const float* const* channels, int numChannels, int length,
                      InputMix inputMix = InputMix::perInput);

    PreparedResponse (const PreparedResponse&) = delete;
    PreparedResponse& operator= (const PreparedResponse&) = delete;

    const PartitionLayout& layout() const noexcept { return cut; }
    int numChannels() const noexcept { return channelCount; }
    int length() const noexcept { return sampleCount; }
    InputMix inputMix() const noexcept { return mix; }

    /** The first PartitionLayout::headLength taps, last tap first. */
    const float* headReversed (int channel) const noexcept;

    /** The partitions of `level` that are run, in ascending index. */
    const std::vector<Partition>& partitions (int channel, int level) const noexcept;

    /** Stride between the bins of one partition and the next in storage. */
    static int binStride (int partition) noexcept { return (partition + 1 + 15) / 16 * 16; }

    std::size_t memoryBytes() const noexcept;

    /** Worker thread: how alike two responses of one layout are in component `c` (see
        PartitionLayout), as their normalised inner product over the component's samples
        summed over channels (0 for unrelated rooms, 1 for the same), clamped to [0, 1]. Read
        off the stored spectra (Parseval); 1 when either is silent there. */
    static float similarity (const PreparedResponse& a, const PreparedResponse& b, int c) noexcept;

private:
    PartitionLayout cut;
    int channelCount = 0;
    int sampleCount = 0;
    InputMix mix = InputMix::perInput;
    std::vector<float, AlignedAllocator<float>> heads;
    std::vector<float, AlignedAllocator<float>> bins;
    std::vector<std::vector<Partition>> kept; // [channel * levels + level]
};
} // namespace nuvarel
