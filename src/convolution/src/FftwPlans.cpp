/*
 * Hands out FFTW forward and inverse plan pairs, cached per kind and size for the life of the
 * process. The first request for a pair plans it under one mutex, and every later request returns
 * the same pointers.
 */
#include "FftwPlans.h"

#include "nuvarel/AlignedAllocator.h"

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
// Destroyed when the program (or the plug-in's library) is unloaded.
using Plan = std::unique_ptr<fftwf_plan_s, decltype (&fftwf_destroy_plan)>;

std::pair<Plan, Plan> makePlans (FftwPlanKind kind, int size)
{
    // Planned on aligned arrays like the ones they will run on.
    std::vector<float, AlignedAllocator<float>> a (static_cast<std::size_t> (2 * size + 2));
    // 2 * size + 2 floats hold the largest array of either kind: for size 8, a real plan reads 8
    // floats and writes 5 complex bins (10 floats), while a complex plan uses 16 floats.
    std::vector<float, AlignedAllocator<float>> b (static_cast<std::size_t> (2 * size + 2));
    auto* complexA = reinterpret_cast<fftwf_complex*> (a.data());
    auto* complexB = reinterpret_cast<fftwf_complex*> (b.data());
    // Every plan is made out of place, so the arrays it later runs on must be distinct as well.
    if (kind == FftwPlanKind::real)
        return { Plan (fftwf_plan_dft_r2c_1d (size, a.data(), complexB, FFTW_ESTIMATE), &fftwf_destroy_plan),
                 Plan (fftwf_plan_dft_c2r_1d (size, complexB, a.data(), FFTW_ESTIMATE | FFTW_DESTROY_INPUT),
                       &fftwf_destroy_plan) };
    return { Plan (fftwf_plan_dft_1d (size, complexA, complexB, FFTW_FORWARD, FFTW_ESTIMATE), &fftwf_destroy_plan),
             Plan (fftwf_plan_dft_1d (size, complexA, complexB, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT),
                   &fftwf_destroy_plan) };
}
} // namespace

FftwPlanPair fftwPlans (FftwPlanKind kind, int size)
{
    static std::mutex lock;
    // Entries are never erased, so a returned plan pointer stays valid until this map is
    // destroyed.
    static std::map<std::pair<FftwPlanKind, int>, std::pair<Plan, Plan>> plans;

    const std::lock_guard<std::mutex> guard (lock);
    const auto key = std::make_pair (kind, size);
    auto found = plans.find (key);
    if (found == plans.end())
    {
        auto made = makePlans (kind, size);
        // A null plan is never cached, so a later call tries the planner again.
        if (made.first == nullptr || made.second == nullptr)
            throw std::runtime_error ("FFTW could not plan a transform");
        found = plans.emplace (key, std::move (made)).first;
    }
    return { found->second.first.get(), found->second.second.get() };
}
} // namespace nuvarel
