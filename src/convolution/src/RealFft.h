#pragma once
// Real-input FFT of one power-of-two size, forward to split (real, imaginary) spectra and
// back. Built on FFTW single precision; plans are made once per size per process under a
// lock (FFTW's planner is not thread-safe) and then only executed, which any thread may do
// at the same time on its own arrays.

namespace nuvarel
{
class RealFft
{
public:
    /** Plans (or finds the plan of) `size` points. Off the audio thread: it may allocate
        and take a lock. */
    explicit RealFft (int size);

    int size() const noexcept { return n; }

    /** `time` holds size() samples; `re` and `im` receive size()/2 + 1 bins. `scratch`
        holds size() + 2 floats. Every array 64-byte aligned. Any thread. */
    void forward (const float* time, float* re, float* im, float* scratch) const noexcept;

    /** Unscaled inverse of forward(): size() samples into `time`. Any thread. */
    void inverse (const float* re, const float* im, float* time, float* scratch) const noexcept;

private:
    int n = 0;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
} // namespace nuvarel
