/*
 * Renders image-source reflections into multichannel signals band by band. For each reflection,
 * the caller's kernel fills per-channel taps. Each band with a nonzero reflection factor then adds
 * those taps, scaled by the band's gain, into its own per-channel pattern at the reflection's
 * arrival. Finally, each pattern runs through a fresh copy of its band's filter sections and is
 * summed into the output channel. The engine is only read.
 */
#include "EarlyField.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nuvarel
{
std::vector<std::vector<double>> EarlyField::render (const brevalo::Engine& engine,
                                                     const std::vector<DirectedReflection>& reflections,
                                                     std::size_t length, int channels, int kernelLength,
                                                     const Kernel& kernel)
{
    constexpr std::size_t kBands = brevalo::kOctaveBands.size();
    // A negative channel count becomes zero, and a kernel length below 1 becomes one tap.
    const auto numChannels = static_cast<std::size_t> (std::max (channels, 0));
    const auto taps = static_cast<std::size_t> (std::max (kernelLength, 1));
    std::vector<std::vector<double>> out (numChannels, std::vector<double> (length, 0.0));
    // With zero normalisation every gain would be zero, so the output stays silent.
    if (length == 0 || numChannels == 0 || engine.normalisation == 0.0)
        return out;

    // Each band's reflection pattern per channel, then through that band's filter.
    std::vector<std::vector<double>> pattern (kBands * numChannels, std::vector<double> (length, 0.0));
    // This one buffer is reused for every reflection and never cleared, so taps the callback
    // leaves untouched keep the previous reflection's values.
    std::vector<std::vector<float>> kernels (numChannels, std::vector<float> (taps, 0.0f));
    // Bands with a zero reflection factor are skipped in both passes.
    std::array<bool, kBands> audible {};
    for (std::size_t b = 0; b < kBands; ++b)
        audible[b] = engine.bands.reflectionFactor[b] > 0.0;

    for (const auto& r : reflections)
    {
        // Reflections at or past the end are dropped. Span truncates the kernel at the buffer's
        // end: with length 1000, arrival 990 and 256 taps, only 10 taps are added.
        if (r.arrival >= length)
            continue;
        kernel (r, kernels);
        const std::size_t span = std::min (taps, length - r.arrival);
        for (std::size_t b = 0; b < kBands; ++b)
        {
            if (! audible[b])
                continue;
            // For example, factor 0.9, count 2, no air loss, distance 10 m and normalisation 1
            // give 0.81 × 0.1 = 0.081.
            const double gain = std::pow (engine.bands.reflectionFactor[b], static_cast<double> (r.count))
                                * std::exp (-engine.bands.airPerMetre[b] * r.distance) * (1.0 / r.distance)
                                * engine.normalisation;
            for (std::size_t c = 0; c < numChannels; ++c)
            {
                // Patterns are laid out band-major: band b, channel c sits at b × numChannels + c.
                double* p = pattern[b * numChannels + c].data() + r.arrival;
                const float* k = kernels[c].data();
                for (std::size_t t = 0; t < span; ++t)
                    p[t] += gain * k[t];
            }
        }
    }

    for (std::size_t b = 0; b < kBands; ++b)
    {
        if (! audible[b])
            continue;
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            // Working on a copy with zeroed state starts each band and channel from rest and
            // leaves the engine's own filter state untouched.
            auto sections = engine.bands.sections[b];
            for (auto& s : sections)
                s.z1 = s.z2 = 0.0;
            const auto& x = pattern[b * numChannels + c];
            auto& y = out[c];
            for (std::size_t n = 0; n < length; ++n)
            {
                double v = x[n];
                for (int i = 0; i < engine.bands.numSections; ++i)
                {
                    auto& s = sections[static_cast<std::size_t> (i)];
                    // Transposed direct form II, as the engine runs its sections.
                    const double w = s.b0 * v + s.z1;
                    s.z1 = s.b1 * v - s.a1 * w + s.z2;
                    s.z2 = s.b2 * v - s.a2 * w;
                    v = w;
                }
                // All bands add into the same output channel.
                y[n] += v;
            }
        }
    }
    return out;
}
} // namespace nuvarel
