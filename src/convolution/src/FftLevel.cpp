#include "FftLevel.h"

#include <algorithm>
#include <cstring>

namespace nuvarel
{
namespace
{
// Work happens on ticks: after every headLength-th sample of the engine's own count.
constexpr int tickLength = PartitionLayout::headLength;

// The multiply-adds are most of the work of a long room: also compiled for wider vector
// units and picked when the library loads (one variant per machine, so a machine's output
// stays the same however the host cuts its blocks). Thread-sanitizer builds keep the plain
// one: the loader runs the picker before the sanitizer's runtime is up.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)                             \
    && ! defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void multiplyAdd (float* __restrict accRe, float* __restrict accIm, const float* __restrict hRe,
                  const float* __restrict hIm, const float* __restrict xRe, const float* __restrict xIm,
                  int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        const float re = hRe[k] * xRe[k] - hIm[k] * xIm[k];
        const float im = hRe[k] * xIm[k] + hIm[k] * xRe[k];
        accRe[k] += re;
        accIm[k] += im;
    }
}
} // namespace

FftLevel::FftLevel (const PartitionLayout::Level& cut, int levelIndex, int lanes, int paths)
    : index (levelIndex),
      n (cut.partition),
      q0 (cut.firstPartition),
      m (cut.partitions),
      depth (m + 1),
      stride (PreparedResponse::binStride (n)),
      ticksPerPeriod (n / tickLength),
      maxPaths (paths),
      fft (2 * n),
      schedule (ticksPerPeriod, lanes, paths, m)
{
    const auto spectra = static_cast<std::size_t> (depth) * static_cast<std::size_t> (stride);
    re.assign (static_cast<std::size_t> (lanes), AlignedFloats (spectra));
    im = re;
}

std::size_t FftLevel::slotOf (std::int64_t block) const noexcept
{
    return static_cast<std::size_t> (((block % depth) + depth) % depth) * static_cast<std::size_t> (stride);
}

float* FftLevel::spectrumRe (int lane, std::int64_t block) noexcept
{
    return re[static_cast<std::size_t> (lane)].data() + slotOf (block);
}

float* FftLevel::spectrumIm (int lane, std::int64_t block) noexcept
{
    return im[static_cast<std::size_t> (lane)].data() + slotOf (block);
}

void FftLevel::forwardBlock (int lane, std::int64_t block, const InputHistory& history, Scratch& scratch) noexcept
{
    // The 2N samples ending with the block.
    history.copy (lane, (block - 1) * n, 2 * n, scratch.time.data());
    fft.forward (scratch.time.data(), spectrumRe (lane, block), spectrumIm (lane, block), scratch.complex.data());
}

void FftLevel::accumulate (int lane, std::int64_t newestBlock, const std::vector<PreparedResponse::Partition>& parts,
                           std::size_t first, std::size_t last, float* accRe, float* accIm) noexcept
{
    for (auto i = first; i < last; ++i)
    {
        const auto& part = parts[i];
        const auto block = newestBlock - part.index;
        if (block < 0)
            continue; // before sample 0: silence
        multiplyAdd (accRe, accIm, part.re, part.im, spectrumRe (lane, block), spectrumIm (lane, block), stride);
    }
}

/** The path of slot `s` a task works on, or -1. While two responses run, each inverse FFT
    would come twice in its tick; where the responses use at most half the paths the
    schedule has room for, the second slot's go to the ticks of the unused half. */
int FftLevel::pathOf (const LevelTask& task, int s, int numPaths) const noexcept
{
    int p = task.index;
    if (task.kind == LevelTask::inverse && 2 * numPaths <= maxPaths)
        p -= s * (maxPaths / 2);
    return p >= 0 && p < numPaths ? p : -1;
}

void FftLevel::runTick (Component& component, std::int64_t k, const InputHistory& history, Scratch& scratch) noexcept
{
    const int j = static_cast<int> (k % ticksPerPeriod);
    const std::int64_t newest = k / ticksPerPeriod - 1; // input block completed at slot 0
    const std::int64_t target = newest + q0;            // output block being made
    for (const auto* task = schedule.begin (j); task != schedule.end (j); ++task)
    {
        if (task->kind == LevelTask::forward)
        {
            forwardBlock (task->index, newest, history, scratch);
            continue;
        }
        for (int s = 0; s < 2; ++s)
        {
            auto& slot = component.slot (s);
            const int p = pathOf (*task, s, slot.routing.numPaths);
            if (! component.isRunning (s) || k < slot.joinTick || p < 0)
                continue;
            const auto& route = slot.routing.paths[static_cast<std::size_t> (p)];
            auto& path = slot.paths[static_cast<std::size_t> (p)];
            if (task->kind == LevelTask::multiply)
            {
                const auto& parts = slot.response().partitions (route.channel, index);
                if (task->chunk == 0)
                {
                    std::fill (path.accRe.begin(), path.accRe.end(), 0.0f);
                    std::fill (path.accIm.begin(), path.accIm.end(), 0.0f);
                }
                const auto count = parts.size();
                const auto chunks = static_cast<std::size_t> (schedule.chunks());
                const auto chunk = static_cast<std::size_t> (task->chunk);
                accumulate (route.lane, newest, parts, chunk * count / chunks, (chunk + 1) * count / chunks,
                            path.accRe.data(), path.accIm.data());
            }
            else
            {
                fft.inverse (path.accRe.data(), path.accIm.data(), scratch.time.data(), scratch.complex.data());
                std::memcpy (path.out.data() + (target & 1) * n, scratch.time.data() + n,
                             sizeof (float) * static_cast<std::size_t> (n));
            }
        }
    }
}

std::size_t FftLevel::memoryFloats() const noexcept
{
    std::size_t floats = 0;
    for (std::size_t lane = 0; lane < re.size(); ++lane)
        floats += re[lane].capacity() + im[lane].capacity();
    return floats;
}
} // namespace nuvarel
