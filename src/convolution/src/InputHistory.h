#pragma once
// The input's recent past, as the lanes the convolution runs on: the input itself for one
// input; for two, their mid (L + R) / 2 and side (L - R) / 2. A pair of microphones hears
// the mid alone, and each output of a plain stereo room is mid plus or minus side, so the
// same lanes serve both: switching between them is a matter of routing, never of what was
// stored, and the ring keeps the past exactly as heard whatever plays.
//
// A ring of a power-of-two length, with its last tick mirrored in front of it, so the head
// FIR reads one run of samples, and its first largest partition mirrored after it, so every
// level's FFT reads its two blocks where they lie instead of from a copy (at high rates the
// largest levels' copies, hundreds of kilobytes, cost more than an FFT's piece). Audio
// thread only, after prepare().

#include "nuvarel/AlignedAllocator.h"

#include <cstdint>
#include <vector>

namespace nuvarel
{
class InputHistory
{
public:
    /** Off the audio thread. `numInputs` 1 or 2; `ringLength` a power of two, at least
        twice the largest block ever read and at least `mirror` and `tailMirror`, multiples
        of the stretches write() is given (which never cross one). */
    void prepare (int numInputs, int ringLength, int mirror, int tailMirror);

    int numLanes() const noexcept { return static_cast<int> (lanes.size()); }

    /** Stores `count` samples of every input, from `offset`, as samples now .. now + count. */
    void write (const float* const* inputs, int offset, int count, std::int64_t now) noexcept;

    /** Lane samples now - mirror + 1 .. now + mirror - 1, contiguous: the head's window. */
    const float* window (int lane, std::int64_t now) const noexcept;

    /** The lane's samples from `start` on, where they lie, contiguous up to the end of the
        tail mirror: enough for two blocks of n samples from the start of a block, for any n
        up to the tail mirror that divides the ring. */
    const float* run (int lane, std::int64_t start) const noexcept;

    /** The lane's whole storage, for a caller that silences it in pieces. */
    float* storage (int lane) noexcept { return lanes[static_cast<std::size_t> (lane)].data(); }
    std::size_t storageSize (int lane) const noexcept { return lanes[static_cast<std::size_t> (lane)].size(); }

    std::size_t capacityOf (int lane) const noexcept { return lanes[static_cast<std::size_t> (lane)].capacity(); }

private:
    std::vector<std::vector<float, AlignedAllocator<float>>> lanes;
    int ring = 0;
    int front = 0;
    int tail = 0;
};
} // namespace nuvarel
