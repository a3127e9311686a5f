#pragma once
// The same real FFT as RealFft (unscaled, split real and imaginary spectra), done in
// pieces() calls, so that a level's largest transforms can be spread over several work ticks
// instead of landing whole in one host block. The transform of L = 2N real samples is a
// complex one of N points (even samples real, odd imaginary), cut by radix 4 into four of
// N/4 points on every fourth sample, which FFTW runs on them gathered; the radix-4 pass and
// the real-spectrum pass over the whole spectrum are ours, each cut into `passPieces` pieces
// of its range (whole, a pass costs as much as all four quarter transforms together).
//
// Forward: pieces 0-3 each transform one of the four quarter sequences, the next
// `passPieces` do the radix-4 pass, the last `passPieces` the real-spectrum pass. Inverse:
// the first `passPieces` turn the real spectrum into the complex one, the next `passPieces`
// split it into the four quarter spectra, the last four each transform one of them back
// into its samples. Between pieces the work lives in a Work of the caller's. The result
// equals RealFft's to float rounding, and is the same however many pieces the passes take.

#include "nuvarel/AlignedAllocator.h"

#include <array>
#include <complex>
#include <vector>

namespace nuvarel
{
class PiecewiseRealFft
{
public:
    /** The pieces of a transform whose two passes are cut into `passPieces` each. */
    static constexpr int piecesFor (int passPieces) noexcept { return 4 + 2 * passPieces; }
    static constexpr int maxPassPieces = 4;

    /** Off the audio thread: plans `size` points (a power of two, at least 16), its passes
        in `passPieces` pieces each (1 to maxPassPieces). */
    explicit PiecewiseRealFft (int size, int passPieces = 1);

    int size() const noexcept { return length; }
    int pieces() const noexcept { return piecesFor (passPieces); }

    /** Bins [first, last) of a spectrum. */
    struct BinRange
    {
        int first = 0, last = 0;
    };

    /** The bins of its spectrum that piece `piece` of the inverse reads (two ranges, either
        may be empty); no other piece reads them. So a spectrum still being summed need only
        be complete there by that piece, and is free again after it. */
    std::array<BinRange, 2> binsReadBy (int piece) const noexcept;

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
    /** Part `part` of `passPieces` of the indices [0, count). */
    int partStart (int part, int count) const noexcept;
    using Complex = std::complex<float>;
    void radix4Forward (Complex* z, int firstQ, int lastQ) const noexcept;
    void realSpectrumForward (const Complex* z, float* re, float* im, int firstK, int lastK) const noexcept;
    void complexSpectrumInverse (const float* re, const float* im, Complex* z, int firstK, int lastK) const noexcept;
    void radix4Inverse (Complex* z, int firstQ, int lastQ) const noexcept;

    int passPieces = 1;
    int length = 0;                                  // L real samples
    int half = 0;                                    // N = L / 2 complex points
    int quarter = 0;                                 // N / 4
    void* forwardPlan = nullptr;                     // N/4 points, input every fourth complex sample
    void* inversePlan = nullptr;                     // N/4 points, output to every fourth complex sample
    std::vector<std::complex<float>> radix4Twiddles; // [r - 1][q]: e^(-2 pi i r q / N), r = 1..3
    std::vector<std::complex<float>> realTwiddles;   // [k]: e^(-2 pi i k / L), k = 0..N/2
};
} // namespace nuvarel
