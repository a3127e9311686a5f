#pragma once
// The loudness a response gives pink noise: its energy through the weighting that turns white
// noise into K-weighted pink noise (ITU-R BS.1770's K filter after a -3 dB per octave slope).
// For pink noise in, the wet path's K-weighted power is this energy times the noise's
// variance, and the input's is the weighting's own energy: their ratio is the loudness
// difference a loudness meter reads on steady noise, where its gates do nothing. Plain C++.

#include "brevalo/BandFilters.h"

#include <cstddef>
#include <vector>

namespace nuvarel
{
class PinkLoudness
{
public:
    explicit PinkLoudness (double sampleRate);

    /** The sum of squares of `response` filtered by the weighting, its ring included. */
    double weightedEnergy (const double* response, std::size_t length) const;
    double weightedEnergy (const std::vector<double>& response) const
    {
        return weightedEnergy (response.data(), response.size());
    }

    double sampleRate() const noexcept { return rate; }

    /** ITU-R BS.1770's K filter at `sampleRate`: the head's shelf, then the high-pass. */
    static std::vector<brevalo::Biquad> kFilter (double sampleRate);

    /** The weighting's own energy: what an input of pink noise reads. */
    double referenceEnergy() const { return reference; }

private:
    struct FirstOrder
    {
        double b0 = 1.0, b1 = 0.0, a1 = 0.0;
    };
    std::vector<FirstOrder> pink;            // one pole and one zero per octave
    std::vector<brevalo::Biquad> kWeighting; // the head's shelf, then the high-pass
    std::size_t ringSamples = 0;             // run after the response so the filters' ring counts
    double reference = 0.0;
    double rate = 0.0;
};
} // namespace nuvarel
