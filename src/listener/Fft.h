#pragma once
// A plain radix-2 FFT for the listener's offline work (filter design, analysis, the late
// part's decorrelation): built on the rebuild worker, never on the audio thread.

#include <complex>
#include <cstddef>
#include <vector>

namespace nuvarel
{
class Fft
{
public:
    /** `size` is rounded up to a power of two (at least 2). */
    explicit Fft (std::size_t size);

    std::size_t size() const { return n; }
    /** In place; `data` must hold size() values. */
    void forward (std::vector<std::complex<double>>& data) const;
    /** In place, scaled by 1/size() so that inverse(forward(x)) == x. */
    void inverse (std::vector<std::complex<double>>& data) const;

    static std::size_t powerOfTwoAtLeast (std::size_t n);

private:
    std::size_t n;
    // Each stage's twiddles one after another (stage of half-size h at [h - 1, 2h - 1)), so a
    // stage reads them in order: e^{-2 pi i k / 2h}, k < h.
    std::vector<double> twiddleRe, twiddleIm;
    std::vector<std::size_t> reversed;

    void transform (std::vector<std::complex<double>>& data, bool inverse) const;
};
} // namespace nuvarel
