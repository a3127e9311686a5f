/*
 * Keeps each lane's input in a power-of-two ring, addressed by the sample index masked to the ring
 * length. Copies of the ring's ends sit in a front margin and a tail margin, so window() and run()
 * can return plain pointers into one contiguous stretch.
 */
#include "InputHistory.h"

#include <algorithm>
#include <cstring>

namespace nuvarel
{
void InputHistory::prepare (int numInputs, int ringLength, int mirror, int tailMirror)
{
    ring = ringLength;
    front = mirror;
    tail = tailMirror;
    // Each lane holds front + ring + tail zeroed floats, so the past reads as silence until it is
    // written.
    lanes.assign (static_cast<std::size_t> (numInputs),
                  std::vector<float, AlignedAllocator<float>> (static_cast<std::size_t> (ring + front + tail), 0.0f));
}

void InputHistory::write (const float* const* inputs, int offset, int count, std::int64_t now) noexcept
{
    // The mask requires ring to be a power of two.
    const int position = static_cast<int> (now & (ring - 1));
    for (int lane = 0; lane < numLanes(); ++lane)
    {
        float* at = lanes[static_cast<std::size_t> (lane)].data() + front + position;
        if (numLanes() == 1)
        {
            std::memcpy (at, inputs[0] + offset, sizeof (float) * static_cast<std::size_t> (count));
        }
        else
        {
            const float* left = inputs[0] + offset;
            const float* right = inputs[1] + offset;
            // Lane 0 gets the mid (L + R) / 2, and lane 1 gets the side (L - R) / 2.
            const float sign = lane == 0 ? 1.0f : -1.0f;
            for (int i = 0; i < count; ++i)
                at[i] = 0.5f * (left[i] + sign * right[i]);
        }
        // The ring's last stretch is mirrored in front of it, its first after it.
        if (position >= ring - front)
            std::memcpy (at - ring, at, sizeof (float) * static_cast<std::size_t> (count));
        if (position < tail)
            std::memcpy (at + ring, at, sizeof (float) * static_cast<std::size_t> (count));
    }
}

const float* InputHistory::window (int lane, std::int64_t now) const noexcept
{
    const int position = static_cast<int> (now & (ring - 1));
    // Points at sample now - front + 1. With front 64 and now at ring position 0, that is storage
    // index 1, the front mirror's copy of ring position 961, which is sample now - 63.
    return lanes[static_cast<std::size_t> (lane)].data() + front + position - (front - 1);
}

const float* InputHistory::run (int lane, std::int64_t start) const noexcept
{
    return lanes[static_cast<std::size_t> (lane)].data() + front + static_cast<int> (start & (ring - 1));
}
} // namespace nuvarel
