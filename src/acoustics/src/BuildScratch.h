#pragma once
// The buffers a build works in, as BuildMemory keeps them between builds.

#include "ImageSources.h"

#include <vector>

namespace brevalo::detail
{
struct BuildScratch
{
    Reflections reflections;       // sorted by arrival
    std::vector<double> tailBands; // the image field in the tail's bands, from the first fade on
    std::vector<double> kept;      // the image field as the fades leave it
};
} // namespace brevalo::detail
