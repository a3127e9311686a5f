#pragma once
// The eighteen parameter IDs in the host's index order. Plain C++, so that hosts and
// tools that only see index-addressed parameters (a VST3 host does) can name them.

#include <array>

namespace nuvarel
{
inline constexpr std::array<const char*, 18> kParameterIds {
    "length", "width", "height", "sourceX", "sourceY", "sourceZ", "micX", "micY", "micZ",
    "roomSize", "distance", "dryWet", "outputGain", "damping", "imageOrder", "presetIndex",
    "filterMode", "expertMode",
};
} // namespace nuvarel
