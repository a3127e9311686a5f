#pragma once
// One uniform FFT level of the layout: the spectra of its input blocks, shared by every
// response its component runs, and the work of each tick of its period (LevelSchedule) for
// those responses, each from the tick it joined. Made off the audio thread; runTick() on it.
//
// Output block T (samples [T N, (T + 1) N)) of a level whose first partition is q0 sums
// partition i times input block T - q0 - i. Period P (its ticks after input block P - 1 is
// complete) finishes block P - 1 + q0 and sums the older partitions, i >= 1, of the block
// after it, each into its own spectrum by parity. A response that joins at a period's start
// therefore finishes its first block one period later than the period would allow: the
// price of FFTs that need not wait for the period's edges.

#include "Component.h"
#include "InputHistory.h"
#include "LevelSchedule.h"
#include "PiecewiseRealFft.h"
#include "RealFft.h"
#include "nuvarel/PartitionLayout.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace nuvarel
{
class FftLevel
{
public:
    /** Time and complex work areas every level shares: sized for the largest. */
    struct Scratch
    {
        AlignedFloats time, complex;
    };

    /** Off the audio thread: level `index` of a layout, for `lanes` input lanes and up to
        `maxPaths` paths per response, in an engine whose fades last `crossfadeLength`
        samples (a response fading out stops working for blocks after its fade). */
    FftLevel (const PartitionLayout::Level& cut, int index, int lanes, int maxPaths, int crossfadeLength);

    int partition() const noexcept { return n; }
    int binStride() const noexcept { return stride; }

    /** Runs tick `k`'s tasks: the shared forward FFTs and the work of every response
        `component` runs, from the tick each joined. */
    void runTick (Component& component, std::int64_t k, const InputHistory& history, Scratch& scratch) noexcept;

    /** Floats held for the spectra. */
    std::size_t memoryFloats() const noexcept;

private:
    float* spectrumRe (int lane, std::int64_t block) noexcept;
    float* spectrumIm (int lane, std::int64_t block) noexcept;
    std::size_t slotOf (std::int64_t block) const noexcept;
    void forwardBlock (int lane, std::int64_t block, const InputHistory& history, Scratch& scratch) noexcept;
    void forwardPiece (int piece, int lane, std::int64_t block, const InputHistory& history) noexcept;
    void inverseInto (int piece, const float* re, const float* im, float* out, Scratch& scratch) noexcept;
    /** Bins [first, last) of a spectrum. */
    struct Bins
    {
        int first, last;
    };
    void multiplyPartition (int lane, std::int64_t block, const PreparedResponse::Partition& part, float* accRe,
                            float* accIm, Bins bins) noexcept;
    struct BulkJob;
    void multiplyPartitionPair (std::int64_t block, const BulkJob& job, const PreparedResponse::Partition& partA,
                                const PreparedResponse::Partition& partB, Bins bins) noexcept;
    void bulkShares (Component& component, std::int64_t k, std::int64_t next, int share) noexcept;
    std::size_t addBulkJobs (Component& component, int s, std::int64_t k, std::int64_t next, int share, BulkJob* jobs,
                             std::size_t count) noexcept;
    void runBulkJob (const BulkJob& job, std::int64_t block, std::size_t from, std::size_t to) noexcept;
    /** The output block whose older partitions period `next` sums. */
    static std::int64_t target (std::int64_t next) noexcept { return next + 1; }
    bool works (const Component& component, int s, std::int64_t k, std::int64_t from,
                std::int64_t target) const noexcept;

    int index = 0;
    int n = 0, q0 = 0, m = 0;
    int depth = 0;  // spectra kept: the level's partitions plus the block in progress
    int stride = 0; // floats per spectrum half
    int ticksPerPeriod = 0;
    int maxPaths = 1;
    int fadeLength = 0;
    RealFft fft;
    // A level whose period has room does its FFTs in pieces, one FFT after the other, so
    // one set of work arrays carries them. The passes over the whole spectrum are cut as
    // finely as the period has ticks for (0: the FFTs are done whole).
    static int passPiecesFor (int ticksPerPeriod, int lanes, int paths) noexcept;
    int passPieces = 0;
    int piecesPerFft = 1;
    std::optional<PiecewiseRealFft> piecewise; // only where the FFTs are done in pieces
    PiecewiseRealFft::Work pieceWork;
    AlignedFloats pieceTime; // the samples of the inverse FFT in progress
    LevelSchedule schedule;
    std::vector<AlignedFloats> re, im; // [lane]: depth spectra
};
} // namespace nuvarel
