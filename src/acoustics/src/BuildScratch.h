#pragma once
// The buffers a build works in, as BuildMemory keeps them between builds.

#include "ImageSources.h"

#include <vector>

namespace brevalo::detail
{
struct BuildScratch
{
    Reflections reflections;                 // sorted by arrival
    std::vector<double> tailBands;           // the image field in the tail's bands over the fades
    std::vector<double> tailChunk;           // one chunk of the forward pass, replayed backwards
    std::vector<unsigned char> filterStarts; // the forward filters' state at each chunk's start
    std::vector<double> kept;                // the image field as the fades leave it
};
} // namespace brevalo::detail
