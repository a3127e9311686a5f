/*
 * Wraps FFTW's single-precision real transforms behind split spectra. The constructor checks the
 * size and fetches both plans through fftwPlans. Each forward() or inverse() then only executes a
 * plan, using the caller's `scratch` to move between FFTW's interleaved complex bins and separate
 * `re` and `im` arrays.
 */
#include "RealFft.h"

#include "FftwPlans.h"

#include <stdexcept>

namespace nuvarel
{
RealFft::RealFft (int size)
    : n (size)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("RealFft size must be a power of two");
    const auto plans = fftwPlans (FftwPlanKind::real, size);
    forwardPlan = plans.forward;
    inversePlan = plans.inverse;
}

void RealFft::forward (const float* time, float* re, float* im, float* scratch) const noexcept
{
    // FFTW's execute call takes a non-const input pointer, which is why the const is cast away.
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (time),
                           reinterpret_cast<fftwf_complex*> (scratch));
    // A real transform of n points has n/2 + 1 distinct bins. For example, n = 8 gives bins 0 to
    // 4.
    const int bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        re[k] = scratch[2 * k];
        im[k] = scratch[2 * k + 1];
    }
}

void RealFft::inverse (const float* re, const float* im, float* time, float* scratch) const noexcept
{
    const int bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k)
    {
        scratch[2 * k] = re[k];
        scratch[2 * k + 1] = im[k];
    }
    // The result is not scaled, so a forward and inverse round trip returns the samples multiplied
    // by n.
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (scratch), time);
}
} // namespace nuvarel
