#pragma once
// Eight bands side by side in single precision: the late tail's filtered noise as it is
// kept between builds and mixed. The tail is noise, and single precision's rounding (some
// -140 dB of each third's level) lies far below anything a decay or a spectrum measures;
// a kept sample takes half the memory and half the reading.

#include "BandLanes.h"

#include <cstddef>

namespace brevalo::detail
{
#if defined(__GNUC__) && ! defined(BREVALO_PORTABLE_LANES)
using SingleLanes = float __attribute__ ((vector_size (kLanes * sizeof (float))));

BREVALO_ALWAYS_INLINE SingleLanes toSingle (Lanes v) { return __builtin_convertvector(v, SingleLanes); }
BREVALO_ALWAYS_INLINE Lanes toDouble (SingleLanes v) { return __builtin_convertvector(v, Lanes); }
#else
struct SingleLanes
{
    float v[kLanes] {};
    float& operator[] (std::size_t i) { return v[i]; }
    float operator[] (std::size_t i) const { return v[i]; }
};
#define BREVALO_SINGLE_LANE_OP(op)                                                                                     \
    inline SingleLanes operator op (SingleLanes a, SingleLanes b)                                                      \
    {                                                                                                                  \
        for (std::size_t i = 0; i < kLanes; ++i)                                                                       \
            a.v[i] = a.v[i] op b.v[i];                                                                                 \
        return a;                                                                                                      \
    }
BREVALO_SINGLE_LANE_OP (+)
BREVALO_SINGLE_LANE_OP (-)
BREVALO_SINGLE_LANE_OP (*)
#undef BREVALO_SINGLE_LANE_OP

inline SingleLanes toSingle (Lanes v)
{
    SingleLanes s;
    for (std::size_t i = 0; i < kLanes; ++i)
        s.v[i] = static_cast<float> (v[i]);
    return s;
}

inline Lanes toDouble (SingleLanes v)
{
    Lanes d;
    for (std::size_t i = 0; i < kLanes; ++i)
        d[i] = static_cast<double> (v.v[i]);
    return d;
}
#endif

} // namespace brevalo::detail
