#pragma once
// The loudness pink noise gets through a response, measured from the other side of the
// level law's filters: in the frequency domain, the response's power spectrum weighted by an
// exact 1/f slope and ITU-R BS.1770's K filter, against the weighting alone. Steady noise
// passes a loudness meter's gates untouched, so this is the integrated loudness difference
// (LU) between the wet path and its input; channels sum their power as the meter sums them.

#include "PinkLoudness.h"
#include "RealFft.h"
#include "nuvarel/AlignedAllocator.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench
{
inline double pinkLoudnessGainDb (const std::vector<const std::vector<float>*>& channels, double sampleRate)
{
    std::size_t longest = 1;
    for (const auto* c : channels)
        longest = std::max (longest, c->size());
    int n = 1024;
    while (static_cast<std::size_t> (n) < longest + static_cast<std::size_t> (sampleRate)) // room for the ring
        n *= 2;
    const nuvarel::RealFft fft (n);
    using Aligned = std::vector<float, nuvarel::AlignedAllocator<float>>;
    Aligned time (static_cast<std::size_t> (n)), re (static_cast<std::size_t> (n / 2 + 1)),
        im (static_cast<std::size_t> (n / 2 + 1)), scratch (static_cast<std::size_t> (n + 2));
    const auto k = nuvarel::PinkLoudness::kFilter (sampleRate);
    std::vector<double> weight (static_cast<std::size_t> (n / 2 + 1), 0.0);
    double reference = 0.0;
    for (int bin = 1; bin <= n / 2; ++bin)
    {
        const double f = bin * sampleRate / n;
        const double omega = 2.0 * 3.14159265358979323846 * f / sampleRate;
        double gain = 1.0 / f;
        for (const auto& section : k)
            gain *= std::norm (brevalo::sectionResponse (section, omega));
        weight[static_cast<std::size_t> (bin)] = gain;
        reference += gain;
    }
    double wet = 0.0;
    for (const auto* c : channels)
    {
        std::fill (time.begin(), time.end(), 0.0f);
        std::copy (c->begin(), c->end(), time.begin());
        fft.forward (time.data(), re.data(), im.data(), scratch.data());
        for (int bin = 1; bin <= n / 2; ++bin)
        {
            const auto b = static_cast<std::size_t> (bin);
            wet += weight[b] * (static_cast<double> (re[b]) * re[b] + static_cast<double> (im[b]) * im[b]);
        }
    }
    // One input channel's power against the mean output channel's is the input's loudness
    // against the output's when every channel carries the same noise.
    return 10.0 * std::log10 (wet / static_cast<double> (channels.size()) / reference);
}
} // namespace bench
