#pragma once
// A deliberately literal, slow impulse-response synthesis to hold the engine against:
// one buffer per band, every image in loop order, std::pow and std::exp per band.

#include "brevalo/Room.h"
#include <cstddef>
#include <vector>

namespace reference
{
struct Result
{
    std::vector<double> ir;
    std::size_t imagesAtLastSample = 0; // added images that land on sample L - 1
    std::size_t imagesAtLength = 0;     // images dropped because they land on sample L exactly
    std::size_t imagesAdded = 0;
};

Result synthesise (const brevalo::Room& room, int filterMode, double damping, int maxOrder);
} // namespace reference
