#include "FftLevel.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <tuple>
#include <utility>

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

// Two paths' multiply-adds in one pass. The two common routings share an operand: a
// microphone pair's two channels hear one lane (the same input spectra), a mono response's
// mid and side lanes multiply the same response spectra. A long level streams its spectra
// from memory, so reading the shared one once saves a quarter of that traffic. Each
// accumulator takes the same products in the same order as multiplyAdd would give it.
#if defined(__GNUC__) && ! defined(__clang__) && defined(__x86_64__) && defined(__linux__)                             \
    && ! defined(__SANITIZE_THREAD__)
__attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#endif
void multiplyAddPair (float* __restrict aRe, float* __restrict aIm, const float* __restrict haRe,
                      const float* __restrict haIm, const float* __restrict xaRe, const float* __restrict xaIm,
                      float* __restrict bRe, float* __restrict bIm, const float* __restrict hbRe,
                      const float* __restrict hbIm, const float* __restrict xbRe, const float* __restrict xbIm,
                      int count) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        aRe[k] += haRe[k] * xaRe[k] - haIm[k] * xaIm[k];
        aIm[k] += haRe[k] * xaIm[k] + haIm[k] * xaRe[k];
        bRe[k] += hbRe[k] * xbRe[k] - hbIm[k] * xbIm[k];
        bIm[k] += hbRe[k] * xbIm[k] + hbIm[k] * xbRe[k];
    }
}
} // namespace

FftLevel::FftLevel (const PartitionLayout::Level& cut, int levelIndex, int lanes, int paths, int crossfadeLength)
    : index (levelIndex),
      n (cut.partition),
      q0 (cut.firstPartition),
      m (cut.partitions),
      depth (m + 1),
      stride (PreparedResponse::binStride (n)),
      ticksPerPeriod (n / tickLength),
      maxPaths (paths),
      fadeLength (crossfadeLength),
      fft (2 * n),
      passPieces (passPiecesFor (ticksPerPeriod, lanes, paths)),
      piecesPerFft (passPieces > 0 ? PiecewiseRealFft::piecesFor (passPieces) : 1),
      pieceWork (piecesPerFft > 1 ? 2 * n : 0),
      pieceTime (static_cast<std::size_t> (piecesPerFft > 1 ? 2 * n : 0), 0.0f),
      schedule (ticksPerPeriod, lanes, paths, piecesPerFft)
{
    if (piecesPerFft > 1)
        piecewise.emplace (2 * n, passPieces);
    const auto spectra = static_cast<std::size_t> (depth) * static_cast<std::size_t> (stride);
    re.assign (static_cast<std::size_t> (lanes), AlignedFloats (spectra));
    im = re;
}

int FftLevel::passPiecesFor (int ticksPerPeriod, int lanes, int paths) noexcept
{
    for (int passPieces = PiecewiseRealFft::maxPassPieces; passPieces >= 1; passPieces /= 2)
        if (LevelSchedule::fitsPieces (ticksPerPeriod, lanes, paths, PiecewiseRealFft::piecesFor (passPieces)))
            return passPieces;
    return 0;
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
    fft.forward (history.run (lane, (block - 1) * n), spectrumRe (lane, block), spectrumIm (lane, block),
                 scratch.complex.data());
}

void FftLevel::forwardPiece (int piece, int lane, std::int64_t block, const InputHistory& history) noexcept
{
    piecewise->forward (piece, history.run (lane, (block - 1) * n), spectrumRe (lane, block), spectrumIm (lane, block),
                        pieceWork);
}

/** Piece `piece` of the inverse FFT of a finished spectrum; its second half, the new block
    of output, goes to `out` with the last piece. */
void FftLevel::inverseInto (int piece, const float* re, const float* im, float* out, Scratch& scratch) noexcept
{
    float* time = piecesPerFft == 1 ? scratch.time.data() : pieceTime.data();
    if (piecesPerFft == 1)
        fft.inverse (re, im, time, scratch.complex.data());
    else
        piecewise->inverse (piece, re, im, time, pieceWork);
    if (piece == piecesPerFft - 1)
        std::memcpy (out, time + n, sizeof (float) * static_cast<std::size_t> (n));
}

void FftLevel::multiplyPartition (int lane, std::int64_t block, const PreparedResponse::Partition& part, float* accRe,
                                  float* accIm, Bins bins) noexcept
{
    if (block < 0) // before sample 0: silence
        return;
    const auto at = static_cast<std::size_t> (bins.first);
    multiplyAdd (accRe + at, accIm + at, part.re + at, part.im + at, spectrumRe (lane, block) + at,
                 spectrumIm (lane, block) + at, bins.last - bins.first);
}

/** Whether slot `s` does the work for output block `target`: it runs, has joined for that
    work (`from`), and, while it fades out, the block still sounds. */
bool FftLevel::works (const Component& component, int s, std::int64_t k, std::int64_t from,
                      std::int64_t target) const noexcept
{
    if (! component.isRunning (s) || k < from)
        return false;
    return s != component.fading || target * n < component.fadeStart + fadeLength;
}

void FftLevel::runTick (Component& component, std::int64_t k, const InputHistory& history, Scratch& scratch) noexcept
{
    const int j = static_cast<int> (k % ticksPerPeriod);
    const std::int64_t newest = k / ticksPerPeriod - 1; // input block completed at slot 0
    const std::int64_t next = newest + q0;              // output block finished this period
    for (const auto* task = schedule.begin (j); task != schedule.end (j); ++task)
    {
        if (task->kind == LevelTask::forward)
        {
            if (piecesPerFft == 1)
                forwardBlock (task->index, newest, history, scratch);
            else
                forwardPiece (task->piece, task->index, newest, history);
        }
        else if (task->kind == LevelTask::finish)
        {
            const int s = task->index / maxPaths;
            const int p = task->index % maxPaths;
            auto& slot = component.slot (s);
            if (p >= slot.routing.numPaths || ! works (component, s, k, slot.finishTick, next))
                continue;
            const auto& route = slot.routing.paths[static_cast<std::size_t> (p)];
            auto& path = slot.paths[static_cast<std::size_t> (p)];
            auto& accRe = path.accRe[static_cast<std::size_t> (next & 1)];
            auto& accIm = path.accIm[static_cast<std::size_t> (next & 1)];
            const auto& parts = slot.response().partitions (route.channel, index);
            // The newest partition goes in where the inverse first reads its bins, and the
            // bins it has read are cleared for the next block of their parity: the bulk only
            // adds, and a clear of its own would land whole on the period's first ticks.
            const auto bins = piecesPerFft == 1 ? std::array<PiecewiseRealFft::BinRange, 2> { { { 0, stride } } }
                                                : piecewise->binsReadBy (task->piece);
            if (! parts.empty() && parts.front().index == 0)
                for (const auto range : bins)
                    if (range.first < range.last)
                        multiplyPartition (route.lane, newest, parts.front(), accRe.data(), accIm.data(),
                                           { range.first, range.last });
            inverseInto (task->piece, accRe.data(), accIm.data(), path.out.data() + (next & 1) * n, scratch);
            for (const auto range : bins)
            {
                std::fill (accRe.begin() + range.first, accRe.begin() + range.last, 0.0f);
                std::fill (accIm.begin() + range.first, accIm.begin() + range.last, 0.0f);
            }
        }
        else
        {
            bulkShares (component, k, next, task->index);
        }
    }
}

/** The tick's share of a path's bulk, or of two paths' that run in one pass. */
struct FftLevel::BulkJob
{
    struct Share
    {
        const std::vector<PreparedResponse::Partition>* parts = nullptr;
        std::size_t first = 0, last = 0; // multiply-adds: rank * stride + bin
        const PreparedResponse::Partition& at (std::size_t rank) const { return (*parts)[parts->size() - 1 - rank]; }
    };
    Share a, b;
    int laneA = 0, laneB = 0;
    float *aRe = nullptr, *aIm = nullptr, *bRe = nullptr, *bIm = nullptr;
    bool pair = false;
};

/** Share `share` of the bulk in tick `k` for both slots: the older partitions of the block
    after `next`, oldest input first, so that the share that reads this period's newest block
    comes last, at the period's end. The shares are even in multiply-adds, not in partitions:
    a level of fewer partitions than ticks (the largest, at high rates) would otherwise give
    some ticks a whole partition and others none. Paths are taken two at a time where they
    can share a pass (multiplyAddPair), and while two rooms run, both go through the share
    in chunks side by side, so the input spectra one reads are still in the core's cache
    for the other. Each bin still sums its partitions in the same order. */
void FftLevel::bulkShares (Component& component, std::int64_t k, std::int64_t next, int share) noexcept
{
    std::array<BulkJob, 2 * ResponseRouting::maxPaths> jobs;
    std::size_t count = 0;
    for (int s = 0; s < 2; ++s)
        count = addBulkJobs (component, s, k, next, share, jobs.data(), count);
    if (count == 0)
        return;
    std::size_t from = jobs[0].a.first, to = jobs[0].a.last;
    for (std::size_t i = 1; i < count; ++i)
        from = std::min (from, jobs[i].a.first), to = std::max (to, jobs[i].a.last);
    // 2048 bins: 8 kB of each array, so a chunk of input spectra is read again from the
    // core's own cache.
    constexpr std::size_t chunk = 2048;
    for (auto at = from; at < to; at += chunk)
        for (std::size_t i = 0; i < count; ++i)
            runBulkJob (jobs[i], target (next), at, std::min (to, at + chunk));
}

/** Adds slot `s`'s jobs for the share to `jobs` from `count` on and returns the new count;
    none where the slot does not work. */
std::size_t FftLevel::addBulkJobs (Component& component, int s, std::int64_t k, std::int64_t next, int share,
                                   BulkJob* jobs, std::size_t count) noexcept
{
    auto& slot = component.slot (s);
    const auto block = target (next);
    if (! works (component, s, k, slot.joinTick, block))
        return count;
    const auto shares = static_cast<std::size_t> (ticksPerPeriod);
    const auto j = static_cast<std::size_t> (share);
    const auto binsPerStep = static_cast<std::size_t> (stride);
    const auto forwardsDone = static_cast<std::size_t> (schedule.forwardsDoneIn());
    const auto accumulatorsOf = [&] (int p)
    {
        auto& path = slot.paths[static_cast<std::size_t> (p)];
        return std::pair { path.accRe[static_cast<std::size_t> (block & 1)].data(),
                           path.accIm[static_cast<std::size_t> (block & 1)].data() };
    };
    // Ranks count the partitions after the newest one, oldest first. Share j takes the
    // multiply-adds [first, last) of rank * stride + bin, cut at whole vectors of bins, evenly,
    // except that the partition that reads this period's newest input block (index 1, the
    // last rank where it sounds) waits for the slot whose forward FFT completes that block
    // and is spread over the slots from there.
    const auto shareOf = [&] (int p)
    {
        const auto& route = slot.routing.paths[static_cast<std::size_t> (p)];
        const auto& parts = slot.response().partitions (route.channel, index);
        const std::size_t finishedWithTheBlock = ! parts.empty() && parts.front().index == 0 ? 1 : 0;
        const auto total = (parts.size() - finishedWithTheBlock) * binsPerStep;
        const bool readsNewest = parts.size() > finishedWithTheBlock && parts[finishedWithTheBlock].index == 1;
        const auto older = readsNewest ? total - binsPerStep : total;
        const auto cut = [&] (std::size_t i)
        {
            if (i == shares)
                return total;
            const auto even = i * total / shares;
            const auto after = i > forwardsDone ? (i - forwardsDone) * binsPerStep / (shares - forwardsDone) : 0;
            return std::min (even, older + after) / 16 * 16;
        };
        return BulkJob::Share { &parts, cut (j), cut (j + 1) };
    };

    for (int p = 0; p < slot.routing.numPaths;)
    {
        auto& job = jobs[count++];
        job = {};
        job.a = shareOf (p);
        job.laneA = slot.routing.paths[static_cast<std::size_t> (p)].lane;
        std::tie (job.aRe, job.aIm) = accumulatorsOf (p);
        if (p + 1 < slot.routing.numPaths)
        {
            job.b = shareOf (p + 1);
            // One pass needs one range; partitions that differ are taken apart in it.
            job.pair = job.a.first == job.b.first && job.a.last == job.b.last;
        }
        if (job.pair)
        {
            job.laneB = slot.routing.paths[static_cast<std::size_t> (p + 1)].lane;
            std::tie (job.bRe, job.bIm) = accumulatorsOf (p + 1);
            p += 2;
        }
        else
            ++p;
    }
    return count;
}

/** A pair job's partitions of one index, which read the same input block, in one pass. */
void FftLevel::multiplyPartitionPair (std::int64_t block, const BulkJob& job, const PreparedResponse::Partition& partA,
                                      const PreparedResponse::Partition& partB, Bins bins) noexcept
{
    if (block < 0) // before sample 0: silence
        return;
    const auto at = static_cast<std::size_t> (bins.first);
    multiplyAddPair (job.aRe + at, job.aIm + at, partA.re + at, partA.im + at, spectrumRe (job.laneA, block) + at,
                     spectrumIm (job.laneA, block) + at, job.bRe + at, job.bIm + at, partB.re + at, partB.im + at,
                     spectrumRe (job.laneB, block) + at, spectrumIm (job.laneB, block) + at, bins.last - bins.first);
}

/** The multiply-adds of `job` in [from, to) of rank * stride + bin, into output block `block`. */
void FftLevel::runBulkJob (const BulkJob& job, std::int64_t block, std::size_t from, std::size_t to) noexcept
{
    const auto binsPerStep = static_cast<std::size_t> (stride);
    const auto blockOf = [&] (const PreparedResponse::Partition& part) { return block - q0 - part.index; };
    for (auto at = std::max (from, job.a.first); at < std::min (to, job.a.last);)
    {
        const auto rank = at / binsPerStep;
        const auto bin = at % binsPerStep;
        const auto end = std::min (binsPerStep, bin + (std::min (to, job.a.last) - at));
        const Bins bins { static_cast<int> (bin), static_cast<int> (end) };
        at += end - bin;
        const auto& partA = job.a.at (rank);
        if (! job.pair)
        {
            multiplyPartition (job.laneA, blockOf (partA), partA, job.aRe, job.aIm, bins);
            continue;
        }
        const auto& partB = job.b.at (rank);
        if (partA.index == partB.index)
            multiplyPartitionPair (blockOf (partA), job, partA, partB, bins);
        else
        {
            multiplyPartition (job.laneA, blockOf (partA), partA, job.aRe, job.aIm, bins);
            multiplyPartition (job.laneB, blockOf (partB), partB, job.bRe, job.bIm, bins);
        }
    }
}

std::size_t FftLevel::memoryFloats() const noexcept
{
    std::size_t floats = 0;
    for (std::size_t lane = 0; lane < re.size(); ++lane)
        floats += re[lane].capacity() + im[lane].capacity();
    floats += pieceWork.quarters.capacity() + pieceWork.gathered.capacity() + pieceTime.capacity();
    return floats;
}
} // namespace nuvarel
