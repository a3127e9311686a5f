#pragma once
// The late tail's noise through its third-octave filters, kept from one build to the next.

#include "SingleLanes.h"
#include "TailFilters.h"
#include "TailNoise.h"
#include "ThirdOctaveBank.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace brevalo::detail
{
/** Every third's filtered noise, sample by sample from the tail's start, in single
    precision: [sample][third][band]. It depends only on the third-octave filters (the
    sample rate and which octaves sound) and on the seed, not on the room's decays, levels
    or take-over, so a room rebuilt as Damping, Size or Distance moves mixes the same noise
    under new envelopes: filtering it is most of a long tail's build, mixing it a fifth.
    At most kKeptBytes are kept, the first part; a longer tail continues the filters from
    where the kept part stops, a block at a time, so the noise is the same whichever build
    made it and whether it was kept or not. */
class FilteredTailNoise
{
public:
    static constexpr std::size_t kValuesPerSample = ThirdOctaveBank::kThirds * kLanes;
    /** Blocks are read on this grid. */
    static constexpr std::size_t kBlock = 64;
    /** A 20 s tail at 48 kHz (some ten at 96 kHz). */
    static constexpr std::size_t kKeptBytes = std::size_t { 96 } << 20;

    /** Readies the noise of `filters`' thirds from `seed` for reading `samples` of it:
        what is kept of it is read again, what is not yet is made as it is read. */
    void prepare (const TailFilters& filters, std::uint32_t seed, std::size_t samples);

    /** Samples [first, first + count) of the noise, count <= kBlock and first a multiple of
        kBlock; blocks not yet made must be read in order. Valid until the next call. */
    const float* block (std::size_t first, std::size_t count);

    std::size_t bytes() const { return (capacity * kValuesPerSample + streamed.capacity()) * sizeof (float); }

    void release();

private:
    using Cascade = TailFilters::Cascade;
    struct Generator
    {
        Cascade below, at, above;
        NoiseLanes noiseBelow, noiseAt, noiseAbove;
    };

    /** Runs `g` for `count` samples into `out`. */
    static void run (Generator& g, float* out, std::size_t count);

    std::array<ThirdOctaveBank::Sections, ThirdOctaveBank::kThirds> groups {};
    std::uint32_t seedMade = 0;
    std::optional<Generator> generator;
    std::unique_ptr<float[]> values; // made as it is read, not before
    std::size_t capacity = 0;        // samples `values` holds room for
    std::size_t ready = 0;           // samples made in `values`; `generator` stands there
    // Past the kept part: a copy of the generator running on, and its last block.
    std::optional<Generator> stream;
    std::size_t streamAt = 0;
    std::vector<float> streamed;
};
} // namespace brevalo::detail
