#pragma once
// FFTW plans, made once per kind and size per process and then only executed. FFTW's
// planner is not thread-safe, so every plan of the engine is made under this one lock;
// executing a plan on new arrays is safe from any thread. Plans are FFTW_ESTIMATE ones: the
// same in every process, so equal inputs give equal bits everywhere.

#include <fftw3.h>

namespace nuvarel
{
struct FftwPlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

enum class FftwPlanKind
{
    real,   // real to complex and back, `size` real samples
    complex // complex to complex, `size` complex points, contiguous and aligned
};

/** The plans of `kind` and `size`, made on first use. Off the audio thread: it may allocate
    and take a lock. Throws std::runtime_error if FFTW cannot plan them. */
FftwPlanPair fftwPlans (FftwPlanKind kind, int size);
} // namespace nuvarel
