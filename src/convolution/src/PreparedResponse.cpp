#include "nuvarel/PreparedResponse.h"

#include "RealFft.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

namespace nuvarel
{
namespace
{
float flushed (float x) { return std::abs (x) < FLT_MIN ? 0.0f : x; }

// The two passes over every sample below stay functions of their own: inlined into the
// constructor, GCC kept their accumulators on the stack (a store and a load a sample).

/** The largest |h[i]|: lane-wise, so it runs vectorised (the order does not matter). */
[[gnu::noinline]] float largestMagnitude (const std::vector<float>& h)
{
    float peak = 0.0f;
    for (const float v : h)
    {
        const float m = std::abs (v);
        peak = m > peak ? m : peak;
    }
    return peak;
}

/** The sum of |h[i]| over [start, stop), in order: each partition of each build, some 1.6
    million samples for the dense room's pair. */
[[gnu::noinline]] double sumOfMagnitudes (const float* h, std::size_t start, std::size_t stop)
{
    double sum = 0.0;
    for (auto i = start; i < stop; ++i)
        sum += std::abs (h[i]);
    return sum;
}

struct Candidate
{
    int level, index;
    double weight; // sum of |h| over the partition
};

/** Which partitions of one channel to drop. Dropped partitions together may add at most
    peak * 2^-24 * max|x| to any output sample: below float resolution of the response's
    own loudest tap, whatever the input. The bound uses each partition's sum of |h|, not
    its loudest sample, because a long partition of faint taps can still add up. */
std::vector<std::vector<bool>> partitionsToDrop (const PartitionLayout& layout, const std::vector<float>& h)
{
    const auto& levels = layout.levels();
    const float peak = largestMagnitude (h);

    std::vector<std::vector<bool>> drop (levels.size());
    std::vector<Candidate> candidates;
    for (std::size_t l = 0; l < levels.size(); ++l)
    {
        drop[l].assign (static_cast<std::size_t> (levels[l].partitions), false);
        for (int p = 0; p < levels[l].partitions; ++p)
        {
            const auto start = static_cast<std::size_t> (levels[l].offset() + p * levels[l].partition);
            const auto stop = std::min (h.size(), start + static_cast<std::size_t> (levels[l].partition));
            const double weight = start < stop ? sumOfMagnitudes (h.data(), start, stop) : 0.0;
            candidates.push_back ({ static_cast<int> (l), p, weight });
        }
    }
    std::stable_sort (candidates.begin(), candidates.end(),
                      [] (const Candidate& a, const Candidate& b) { return a.weight < b.weight; });
    const double budget = std::ldexp (static_cast<double> (peak), -24);
    double dropped = 0.0;
    for (const auto& c : candidates)
    {
        if (c.weight > 0.0 && dropped + c.weight > budget)
            break;
        dropped += c.weight;
        drop[static_cast<std::size_t> (c.level)][static_cast<std::size_t> (c.index)] = true;
    }
    return drop;
}
} // namespace

PreparedResponse::PreparedResponse (const PartitionLayout& layout, const float* const* channels, int numChannels,
                                    int length, InputMix inputMix)
    : cut (layout),
      channelCount (numChannels),
      sampleCount (length),
      mix (inputMix)
{
    if (numChannels < 1 || length < 1 || length > layout.maxResponseLength())
        throw std::invalid_argument ("response must have channels and 1..maxResponseLength samples");

    const auto& levels = cut.levels();
    constexpr int head = PartitionLayout::headLength;
    heads.assign (static_cast<std::size_t> (head * numChannels), 0.0f);
    kept.resize (static_cast<std::size_t> (numChannels) * levels.size());

    std::vector<std::vector<std::vector<bool>>> dropPerChannel;
    std::vector<std::vector<float>> flushedChannels;
    for (int c = 0; c < numChannels; ++c)
    {
        std::vector<float> h (static_cast<std::size_t> (length));
        for (int i = 0; i < length; ++i)
            h[static_cast<std::size_t> (i)] = flushed (channels[c][i]);
        for (int i = 0; i < std::min (length, head); ++i)
            heads[static_cast<std::size_t> (c * head + head - 1 - i)] = h[static_cast<std::size_t> (i)];
        dropPerChannel.push_back (partitionsToDrop (cut, h));
        flushedChannels.push_back (std::move (h));
    }

    // Reserve every partition's storage first: the Partition records point into it.
    std::size_t total = 0;
    for (int c = 0; c < numChannels; ++c)
        for (std::size_t l = 0; l < levels.size(); ++l)
            for (int p = 0; p < levels[l].partitions; ++p)
                if (! dropPerChannel[static_cast<std::size_t> (c)][l][static_cast<std::size_t> (p)])
                    total += 2 * static_cast<std::size_t> (binStride (levels[l].partition));
    bins.assign (total, 0.0f);

    std::size_t used = 0;
    for (std::size_t l = 0; l < levels.size(); ++l)
    {
        const int n = levels[l].partition;
        const RealFft fft (2 * n);
        std::vector<float, AlignedAllocator<float>> time (static_cast<std::size_t> (2 * n));
        std::vector<float, AlignedAllocator<float>> scratch (static_cast<std::size_t> (2 * n + 2));
        const float scale = 1.0f / static_cast<float> (2 * n); // a power of two: exact
        for (int c = 0; c < numChannels; ++c)
        {
            const auto& h = flushedChannels[static_cast<std::size_t> (c)];
            auto& list = kept[static_cast<std::size_t> (c) * levels.size() + l];
            for (int p = 0; p < levels[l].partitions; ++p)
            {
                if (dropPerChannel[static_cast<std::size_t> (c)][l][static_cast<std::size_t> (p)])
                    continue;
                const int start = levels[l].offset() + p * n;
                std::fill (time.begin(), time.end(), 0.0f);
                for (int i = 0; i < n && start + i < length; ++i)
                    time[static_cast<std::size_t> (i)] = h[static_cast<std::size_t> (start + i)] * scale;
                float* re = bins.data() + used;
                float* im = re + binStride (n);
                used += 2 * static_cast<std::size_t> (binStride (n));
                fft.forward (time.data(), re, im, scratch.data());
                for (int k = 0; k <= n; ++k)
                {
                    re[k] = flushed (re[k]);
                    im[k] = flushed (im[k]);
                }
                list.push_back ({ p, re, im });
            }
        }
    }
}

const float* PreparedResponse::headReversed (int channel) const noexcept
{
    return heads.data() + channel * PartitionLayout::headLength;
}

const std::vector<PreparedResponse::Partition>& PreparedResponse::partitions (int channel, int level) const noexcept
{
    return kept[static_cast<std::size_t> (channel) * cut.levels().size() + static_cast<std::size_t> (level)];
}

std::size_t PreparedResponse::memoryBytes() const noexcept
{
    std::size_t listBytes = 0;
    for (const auto& list : kept)
        listBytes += list.capacity() * sizeof (Partition);
    return sizeof (*this) + (heads.capacity() + bins.capacity()) * sizeof (float) + listBytes;
}
float PreparedResponse::similarity (const PreparedResponse& a, const PreparedResponse& b, int c) noexcept
{
    if (a.cut != b.cut)
        return 1.0f;
    double cross = 0.0, energyA = 0.0, energyB = 0.0;
    const int channels = std::max (a.channelCount, b.channelCount);
    for (int ch = 0; ch < channels; ++ch)
    {
        const int chA = ch % a.channelCount, chB = ch % b.channelCount;
        if (c == 0)
        {
            const float* x = a.headReversed (chA);
            const float* y = b.headReversed (chB);
            for (int i = 0; i < PartitionLayout::headLength; ++i)
            {
                cross += static_cast<double> (x[i]) * y[i];
                energyA += static_cast<double> (x[i]) * x[i];
                energyB += static_cast<double> (y[i]) * y[i];
            }
            continue;
        }
        // The half spectrum of a real 2N-point transform: bins 0 and N once, the rest twice.
        const int n = a.cut.levels()[static_cast<std::size_t> (c - 1)].partition;
        const auto weighted = [n] (const float* re1, const float* im1, const float* re2, const float* im2)
        {
            // Four sums side by side: one alone waits on its own last addition at every bin,
            // and a dense room's pair has some three million bins to compare at each build.
            double sums[4] = {};
            int k = 1;
            for (; k + 4 <= n; k += 4)
                for (int j = 0; j < 4; ++j)
                    sums[j] +=
                        static_cast<double> (re1[k + j]) * re2[k + j] + static_cast<double> (im1[k + j]) * im2[k + j];
            for (; k < n; ++k)
                sums[0] += static_cast<double> (re1[k]) * re2[k] + static_cast<double> (im1[k]) * im2[k];
            const double sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
            return 2.0 * sum + static_cast<double> (re1[0]) * re2[0] + static_cast<double> (re1[n]) * re2[n];
        };
        const auto& listA = a.partitions (chA, c - 1);
        const auto& listB = b.partitions (chB, c - 1);
        for (const auto& p : listA)
            energyA += weighted (p.re, p.im, p.re, p.im);
        for (const auto& p : listB)
            energyB += weighted (p.re, p.im, p.re, p.im);
        for (std::size_t i = 0, j = 0; i < listA.size() && j < listB.size();)
        {
            if (listA[i].index < listB[j].index)
                ++i;
            else if (listB[j].index < listA[i].index)
                ++j;
            else
            {
                cross += weighted (listA[i].re, listA[i].im, listB[j].re, listB[j].im);
                ++i;
                ++j;
            }
        }
    }
    if (! (energyA > 0.0) || ! (energyB > 0.0))
        return 1.0f;
    return static_cast<float> (std::clamp (cross / std::sqrt (energyA * energyB), 0.0, 1.0));
}
} // namespace nuvarel
