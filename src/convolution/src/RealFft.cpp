#include "RealFft.h"

#include "nuvarel/AlignedAllocator.h"

#include <fftw3.h>

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace nuvarel
{
namespace
{
// FFTW_ESTIMATE: the plan is the same in every process and instance, so equal inputs
// give equal bits everywhere; measured plans were 10-30 % faster on the largest sizes but
// cost about a second of planning per size.
std::pair<fftwf_plan, fftwf_plan> plansFor (int size)
{
    // Destroyed when the program (or the plug-in's library) is unloaded.
    using Plan = std::unique_ptr<fftwf_plan_s, decltype (&fftwf_destroy_plan)>;
    static std::mutex lock;
    static std::map<int, std::pair<Plan, Plan>> plans;

    const std::lock_guard<std::mutex> guard (lock);
    if (auto found = plans.find (size); found != plans.end())
        return { found->second.first.get(), found->second.second.get() };

    std::vector<float, AlignedAllocator<float>> time (static_cast<std::size_t> (size));
    std::vector<float, AlignedAllocator<float>> bins (static_cast<std::size_t> (size + 2));
    auto* complexBins = reinterpret_cast<fftwf_complex*> (bins.data());
    Plan forward (fftwf_plan_dft_r2c_1d (size, time.data(), complexBins, FFTW_ESTIMATE), &fftwf_destroy_plan);
    Plan inverse (fftwf_plan_dft_c2r_1d (size, complexBins, time.data(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT),
                  &fftwf_destroy_plan);
    if (forward == nullptr || inverse == nullptr)
        throw std::runtime_error ("FFTW could not plan a real FFT");
    const std::pair<fftwf_plan, fftwf_plan> result { forward.get(), inverse.get() };
    plans.emplace (size, std::make_pair (std::move (forward), std::move (inverse)));
    return result;
}
} // namespace

RealFft::RealFft (int size)
    : n (size)
{
    if (size < 2 || (size & (size - 1)) != 0)
        throw std::invalid_argument ("RealFft size must be a power of two");
    const auto plans = plansFor (size);
    forwardPlan = plans.first;
    inversePlan = plans.second;
}

void RealFft::forward (const float* time, float* re, float* im, float* scratch) const noexcept
{
    fftwf_execute_dft_r2c (static_cast<fftwf_plan> (forwardPlan), const_cast<float*> (time),
                           reinterpret_cast<fftwf_complex*> (scratch));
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
    fftwf_execute_dft_c2r (static_cast<fftwf_plan> (inversePlan), reinterpret_cast<fftwf_complex*> (scratch), time);
}
} // namespace nuvarel
