#pragma once
// The buffers a build works in, as BuildMemory keeps them between builds.

#include "FilteredTailNoise.h"
#include "ImageSources.h"

#include <vector>

namespace brevalo::detail
{
struct BuildScratch
{
    Reflections reflections;       // sorted by arrival
    std::vector<double> tailBands; // the image field in the tail's bands, from the first fade on
    std::vector<double> kept;      // the image field as the fades leave it
    FilteredTailNoise tailNoise;   // depends on the rate, the sounding octaves and the seed only
};
} // namespace brevalo::detail
