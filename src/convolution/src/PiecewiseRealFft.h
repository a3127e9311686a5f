#pragma once
// The same real FFT as RealFft (unscaled, split real and imaginary spectra), done in
// `pieces` calls of about a fifth of the work each, so that a level's largest transforms can
// be spread over several work ticks instead of landing whole in one host block. The
// transform of L = 2N real samples is a complex one of N points (even samples real, odd
// imaginary), cut by radix 4 into four of N/4 points on every fourth sample, which FFTW
// runs on them gathered; the radix-4 pass and the real-spectrum pass are ours.
//
// Forward: pieces 0-3 each transform one of the four quarter sequences, piece 4 combines
// them into the spectrum. Inverse: piece 0 turns the spectrum into the four quarter
// spectra, pieces 1-4 each transform one of them back into its samples. Between pieces the
// work lives in a Work of the caller's. The result equals RealFft's to float rounding.

#include "nuvarel/AlignedAllocator.h"

#include <complex>
#include <vector>

namespace nuvarel
{
class PiecewiseRealFft
{
public:
    static constexpr int pieces = 5;

    /** Off the audio thread: plans `size` points (a power of two, at least 16). */
    explicit PiecewiseRealFft (int size);

    int size() const noexcept { return length; }

    /** The caller's arrays that carry the transform from one piece to the next. */
    struct Work
    {
        explicit Work (int size = 0);
        std::vector<float, AlignedAllocator<float>> quarters; // N complex: the four quarter spectra
        std::vector<float, AlignedAllocator<float>> gathered; // N/4 complex: one quarter's samples
    };

    /** Piece `piece` of the forward transform of the size() samples at `time` (the same
        samples at every piece) into size()/2 + 1 bins of `re` and `im` (written by the last
        piece). Any thread. */
    void forward (int piece, const float* time, float* re, float* im, Work& work) const noexcept;

    /** Piece `piece` of the inverse: the spectrum is read by the first piece, the size()
        samples at `time` are complete after the last. Any thread. */
    void inverse (int piece, const float* re, const float* im, float* time, Work& work) const noexcept;

private:
    int length = 0;                                  // L real samples
    int half = 0;                                    // N = L / 2 complex points
    int quarter = 0;                                 // N / 4
    void* forwardPlan = nullptr;                     // N/4 points, input every fourth complex sample
    void* inversePlan = nullptr;                     // N/4 points, output to every fourth complex sample
    std::vector<std::complex<float>> radix4Twiddles; // [r - 1][q]: e^(-2 pi i r q / N), r = 1..3
    std::vector<std::complex<float>> realTwiddles;   // [k]: e^(-2 pi i k / L), k = 0..N/2
};
} // namespace nuvarel
