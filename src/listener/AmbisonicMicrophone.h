#pragma once
// The room's response as an ambisonic microphone at the listener's place hears it.

#include "DiffuseLateField.h"
#include "SphericalHarmonics.h"

#include "brevalo/Engine.h"

#include <vector>

namespace nuvarel
{
/** AmbiX (ACN, SN3D) of order 1-7 in the head's frame (HeadFrame): each early reflection
    encoded from its direction, the late part a diffuse field whose W is the mono response. */
class AmbisonicMicrophone
{
public:
    AmbisonicMicrophone (int order, double sampleRate);

    int order() const { return harmonics.order(); }
    int channels() const { return SphericalHarmonics::channels (harmonics.order()); }

    /** (order + 1)^2 channels for `engine`'s last build, each as long as its response. */
    std::vector<std::vector<double>> render (const brevalo::Engine& engine, int maxOrder, double yawDegrees) const;
    /** The early part alone, unwindowed. */
    std::vector<std::vector<double>> renderEarly (const brevalo::Engine& engine, int maxOrder, double yawDegrees,
                                                  std::size_t length) const;

private:
    SphericalHarmonics harmonics;
    DiffuseLateField late;
};
} // namespace nuvarel
