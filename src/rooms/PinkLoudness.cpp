#include "PinkLoudness.h"

#include <cmath>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

} // namespace

// From the filters' analogue prototypes, so any rate gets them (the recommendation gives the
// 48 kHz coefficients these reproduce).
std::vector<brevalo::Biquad> PinkLoudness::kFilter (double fs)
{
    std::vector<brevalo::Biquad> sections (2);
    {
        // The high-frequency shelf: the head's effect, +4 dB above some 2 kHz.
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        const double k = std::tan (kPi * f0 / fs);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        auto& s = sections[0];
        s.b0 = (vh + vb * k / q + k * k) / a0;
        s.b1 = 2.0 * (k * k - vh) / a0;
        s.b2 = (vh - vb * k / q + k * k) / a0;
        s.a1 = 2.0 * (k * k - 1.0) / a0;
        s.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        // The revised low-frequency B curve: a second-order high-pass near 38 Hz.
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (kPi * f0 / fs);
        const double a0 = 1.0 + k / q + k * k;
        auto& s = sections[1];
        s.b0 = 1.0;
        s.b1 = -2.0;
        s.b2 = 1.0;
        s.a1 = 2.0 * (k * k - 1.0) / a0;
        s.a2 = (1.0 - k / q + k * k) / a0;
    }
    return sections;
}

PinkLoudness::PinkLoudness (double sampleRate)
    : rate (sampleRate)
{
    // Pink: a pole every octave from 10 Hz and a zero half an octave above it, so each octave
    // falls 3 dB on average (within a few tenths of a dB). A corner too near Nyquist to
    // keep its shape is left out: what lies above it then stays flat.
    const double c = 2.0 * sampleRate;
    for (double pole = 10.0; pole * std::sqrt (2.0) < 0.45 * sampleRate; pole *= 2.0)
    {
        const double wp = c * std::tan (kPi * pole / sampleRate);
        const double wz = c * std::tan (kPi * pole * std::sqrt (2.0) / sampleRate);
        const double a0 = 1.0 + c / wp;
        pink.push_back ({ (1.0 + c / wz) / a0, (1.0 - c / wz) / a0, (1.0 - c / wp) / a0 });
    }
    kWeighting = kFilter (sampleRate);
    // The slowest corner (10 Hz) has fallen by far more than the meter resolves after 0.5 s.
    ringSamples = static_cast<std::size_t> (0.5 * sampleRate);
    const double impulse = 1.0;
    reference = weightedEnergy (&impulse, 1);
}

double PinkLoudness::weightedEnergy (const double* response, std::size_t length) const
{
    std::vector<double> pinkState (pink.size(), 0.0); // each section's last input and output, in turn
    std::vector<double> pinkOut (pink.size(), 0.0);
    double s0x1 = 0.0, s0x2 = 0.0, s0y1 = 0.0, s0y2 = 0.0;
    double s1x1 = 0.0, s1x2 = 0.0, s1y1 = 0.0, s1y2 = 0.0;
    const auto& shelf = kWeighting[0];
    const auto& highPass = kWeighting[1];
    double energy = 0.0;
    for (std::size_t n = 0; n < length + ringSamples; ++n)
    {
        double x = n < length ? response[n] : 0.0;
        for (std::size_t i = 0; i < pink.size(); ++i)
        {
            const auto& f = pink[i];
            const double y = f.b0 * x + f.b1 * pinkState[i] - f.a1 * pinkOut[i];
            pinkState[i] = x;
            pinkOut[i] = y;
            x = y;
        }
        const double y0 = shelf.b0 * x + shelf.b1 * s0x1 + shelf.b2 * s0x2 - shelf.a1 * s0y1 - shelf.a2 * s0y2;
        s0x2 = s0x1;
        s0x1 = x;
        s0y2 = s0y1;
        s0y1 = y0;
        const double y1 =
            highPass.b0 * y0 + highPass.b1 * s1x1 + highPass.b2 * s1x2 - highPass.a1 * s1y1 - highPass.a2 * s1y2;
        s1x2 = s1x1;
        s1x1 = y0;
        s1y2 = s1y1;
        s1y1 = y1;
        energy += y1 * y1;
    }
    return energy;
}
} // namespace nuvarel
