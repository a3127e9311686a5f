/*
 * Renders a room's impulse response as ambisonic channels. The early part comes from image-source
 * reflections. Each reflection's direction is turned into the listener's head frame and evaluated
 * on the spherical harmonics, giving one gain per channel. Those gains become single-tap kernels
 * for EarlyField. The diffuse late field supplies the tail, and EarlyLateBlend crossfades the two.
 */
#include "AmbisonicMicrophone.h"
#include "EarlyField.h"
#include "EarlyImageSources.h"
#include "EarlyLateBlend.h"
#include "HeadFrame.h"

#include <algorithm>

namespace nuvarel
{
// The order is clamped to 1 through kMaxOrder. The late field is then built from the clamped
// order, not the requested one.
AmbisonicMicrophone::AmbisonicMicrophone (int order, double sampleRate)
    : harmonics (std::clamp (order, 1, SphericalHarmonics::kMaxOrder)),
      late (DiffuseLateField::ambisonic (harmonics.order(), sampleRate))
{
}

std::vector<std::vector<double>> AmbisonicMicrophone::renderEarly (const brevalo::Engine& engine, int maxOrder,
                                                                   double yawDegrees, std::size_t length) const
{
    const auto reflections = earlyImageSources (engine.room, maxOrder, length);
    const HeadFrame head (yawDegrees);
    // One gains buffer is reused by every reflection's callback instead of being allocated per
    // reflection.
    std::vector<double> gains (static_cast<std::size_t> (channels()));
    // A kernel length of 1 makes each reflection a single tap per channel, scaled by that
    // channel's harmonic gain.
    return EarlyField::render (engine, reflections, length, channels(), 1,
                               [&] (const DirectedReflection& r, std::vector<std::vector<float>>& kernels)
                               {
                                   double x, y, z;
                                   // Rotating by the yaw before evaluating the harmonics turns the
                                   // whole sound field with the head.
                                   head.toHead (r.dx, r.dy, r.dz, x, y, z);
                                   harmonics.evaluate (x, y, z, gains.data());
                                   for (std::size_t c = 0; c < gains.size(); ++c)
                                       kernels[c][0] = static_cast<float> (gains[c]);
                               });
}

std::vector<std::vector<double>> AmbisonicMicrophone::render (const brevalo::Engine& engine, int maxOrder,
                                                              double yawDegrees) const
{
    const EarlyLateBlend blend (engine);
    // The early part is rendered only up to the point where the blend stops using it. The late
    // channels start at the fade's beginning, so the two overlap across the crossfade.
    const auto early = renderEarly (engine, maxOrder, yawDegrees, blend.earlyEnd());
    return blend.mix (early, late.channels (engine.ir, blend.fadeStart()));
}
} // namespace nuvarel
