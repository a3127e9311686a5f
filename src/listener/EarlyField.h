#pragma once
// The earliest reflections rendered one by one through a per-direction kernel (a head's
// two ear responses, or an ambisonic encoder's gains), in the engine's eight bands.

#include "EarlyImageSources.h"

#include "brevalo/Engine.h"
#include "brevalo/Materials.h"

#include <functional>
#include <vector>

namespace nuvarel
{
class EarlyField
{
public:
    /** Fills kernels[c][0..kernelLength) for one reflection. */
    using Kernel = std::function<void (const DirectedReflection&, std::vector<std::vector<float>>& kernels)>;

    /** `channels` signals of `length` samples: each reflection coloured as `engine`'s last
        build coloured it (its bands' reflection factors, air loss, 1/distance, band filters
        and the build's normalisation) and placed through its kernel. With a one-tap kernel
        of 1 this is the engine's own image field, reflection for reflection. */
    static std::vector<std::vector<double>> render (const brevalo::Engine& engine,
                                                    const std::vector<DirectedReflection>& reflections,
                                                    std::size_t length, int channels, int kernelLength,
                                                    const Kernel& kernel);
};
} // namespace nuvarel
