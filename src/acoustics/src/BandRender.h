#pragma once
// Runs the reflections of all octave bands through their band filters in one pass over
// the response, without a buffer per band.

#include "BandLanes.h"
#include "ImageSources.h"
#include "brevalo/BandFilters.h"

#include <array>
#include <vector>

namespace brevalo::detail
{
/** What each band makes of a reflection: its gain per reflection count, its air loss
    and its filter. A silent band keeps all its gains at 0, so its lanes carry exact zeros. */
struct BandRenderSetup
{
    std::vector<std::array<double, kLanes>> gainByCount; // [count][band] = (1 - mean absorption)^count
    std::array<double, kLanes> airPerMetre {};
    std::array<std::array<Biquad, 2>, kLanes> sections {};
    int numSections = 2; // 2: fourth-order cascade; 1: single section
};

/** On entry `buffer` holds the arrival ends from collectReflections; on return sample n
    is the sum over bands, in band order, of each band's filtered reflection pattern,
    where the reflections landing on sample n were summed per band in list order.
    Returns the largest absolute sample. */
double renderBands (const Reflections& reflections, const BandRenderSetup& setup, std::vector<double>& buffer);
} // namespace brevalo::detail
