#include "MeasuredReverberation.h"

#include "RoomAcoustics.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kNotMeasured = std::numeric_limits<double>::quiet_NaN();
// Bands whose upper edge comes this close to half the rate are not filtered reliably.
constexpr double kHighestEdgeFraction = 0.45;
} // namespace

std::array<brevalo::Biquad, 3> MeasuredReverberation::octaveBandPass (double centreHz, double sampleRate)
{
    // Analog band edges pre-warped, so the bilinear transform puts the -3 dB points exactly
    // on the digital band edges.
    const auto warp = [sampleRate] (double hz) { return 2.0 * sampleRate * std::tan (kPi * hz / sampleRate); };
    const auto w1 = warp (centreHz / std::sqrt (2.0));
    const auto w2 = warp (centreHz * std::sqrt (2.0));
    const auto w0 = std::sqrt (w1 * w2);
    const auto bandwidth = w2 - w1;

    // Each pole p of the third-order Butterworth low-pass becomes the two roots of
    // s^2 - p B s + w0^2 (s -> (s^2 + w0^2) / (B s)); the six come in conjugate pairs, one
    // section per pair.
    std::array<brevalo::Biquad, 3> sections {};
    std::size_t next = 0;
    const auto k = 2.0 * sampleRate;
    for (int n = 1; n <= 3; ++n)
    {
        const auto p = std::polar (1.0, kPi * (2.0 * n + 2.0) / 6.0);
        const auto root = std::sqrt (p * p * bandwidth * bandwidth - 4.0 * w0 * w0);
        for (const auto s : { 0.5 * (p * bandwidth + root), 0.5 * (p * bandwidth - root) })
        {
            if (s.imag() <= 0.0 || next == sections.size())
                continue;
            const auto z = (k + s) / (k - s);
            auto& section = sections[next++];
            section.a1 = -2.0 * z.real();
            section.a2 = std::norm (z);
            // The band-pass's zeros: one at DC and one at half the rate per section.
            section.b0 = 1.0;
            section.b1 = 0.0;
            section.b2 = -1.0;
        }
    }
    const auto centre = 2.0 * std::atan (w0 / k);
    for (auto& section : sections)
    {
        const auto gain = 1.0 / std::abs (brevalo::sectionResponse (section, centre));
        section.b0 *= gain;
        section.b2 *= gain;
    }
    return sections;
}

double MeasuredReverberation::t30OfBand (const std::vector<double>& band, double sampleRate)
{
    // The energy still to come at each sample (Schroeder), from the end backwards.
    std::vector<double> remaining (band.size());
    double sum = 0.0;
    for (auto i = band.size(); i-- > 0;)
        remaining[i] = (sum += band[i] * band[i]);
    return RoomAcoustics::decayTime (remaining, -5.0, -35.0, sampleRate);
}

MeasuredReverberation::BandTimes MeasuredReverberation::t30 (const std::vector<float>& response, double sampleRate)
{
    BandTimes times {};
    times.fill (kNotMeasured);
    if (response.empty() || ! (sampleRate > 0.0))
        return times;

    // Filtered backwards in time: the filter's own ringing then falls before the response
    // instead of lengthening its decay, which matters for the short decays of the low bands.
    std::vector<double> reversed (response.rbegin(), response.rend());
    std::vector<double> band (response.size());
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        const auto centre = static_cast<double> (brevalo::kOctaveBands[b]);
        if (centre * std::sqrt (2.0) >= kHighestEdgeFraction * sampleRate)
            continue;
        const auto sections = octaveBandPass (centre, sampleRate);
        std::fill (band.begin(), band.end(), 0.0);
        brevalo::runCascadeAdd (sections.data(), sections.size(), reversed.data(), band.data(), band.size());
        std::reverse (band.begin(), band.end());
        times[b] = t30OfBand (band, sampleRate);
    }
    return times;
}
} // namespace nuvarel
