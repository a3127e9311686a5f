/*
 * Shapes an impulse response in place. filters() turns the low- and high-cut settings into up to
 * two second-order Butterworth sections, and apply() runs each section over the whole response in
 * turn, high-pass first. apply() then puts the pre-delay in front as zero samples.
 */
#include "ResponseShaper.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

/** A second-order Butterworth section from the bilinear transform with the cut-off
    pre-warped, so the -3 dB point lands exactly on the frequency asked for. */
brevalo::Biquad butterworthSection (bool highPass, double cutoffHz, double sampleRate)
{
    // Normalised angular cut-off; 1 kHz at 48 kHz gives about 0.131 rad.
    const auto w0 = 2.0 * kPi * cutoffHz / sampleRate;
    const auto cosW = std::cos (w0);
    const auto alpha = std::sin (w0) / std::sqrt (2.0); // Q = 1 / sqrt 2
    const auto a0 = 1.0 + alpha;
    brevalo::Biquad s;
    // The high-pass numerator is (1 + cos w0) / 2 times (1, -2, 1), and the low-pass one is (1 -
    // cos w0) / 2 times (1, 2, 1). Every coefficient is divided by a0, so run() can leave the
    // output's own coefficient out.
    const auto sideGain = highPass ? (1.0 + cosW) / 2.0 : (1.0 - cosW) / 2.0;
    s.b0 = sideGain / a0;
    s.b1 = (highPass ? -2.0 : 2.0) * sideGain / a0;
    s.b2 = sideGain / a0;
    s.a1 = -2.0 * cosW / a0;
    s.a2 = (1.0 - alpha) / a0;
    return s;
}

void run (const brevalo::Biquad& s, std::vector<double>& x)
{
    // State starts at zero on each call, so the response is taken to begin from silence, and a
    // cascade is built by calling run() once per section.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (auto& v : x)
    {
        const auto y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = y;
    }
}
} // namespace

std::size_t ResponseShaper::preDelaySamples (double preDelayMs, double sampleRate)
{
    // 12.5 ms at 48 kHz rounds to 600 samples; zero, negative or NaN settings give no delay.
    return preDelayMs > 0.0 ? static_cast<std::size_t> (std::llround (preDelayMs * 0.001 * sampleRate)) : 0;
}

ResponseShaper::Filters ResponseShaper::filters (double sampleRate, double lowCutHz, double highCutHz)
{
    // Below this the filter would sit too close to Nyquist to be a Butterworth section.
    const auto highestCut = 0.45 * sampleRate;
    Filters f;
    // A low cut above the off point is clamped to 0.45 of the rate, so it always gets a section,
    // even when set too high.
    if (lowCutHz > kLowCutOffHz)
        f.sections[static_cast<std::size_t> (f.count++)] =
            butterworthSection (true, std::min (lowCutHz, highestCut), sampleRate);
    // A high cut at or above 0.45 of the rate is dropped rather than clamped: at 44.1 kHz that is
    // 19845 Hz, so a setting of 19900 Hz adds no section.
    if (highCutHz < kHighCutOffHz && highCutHz < highestCut)
        f.sections[static_cast<std::size_t> (f.count++)] = butterworthSection (false, highCutHz, sampleRate);
    return f;
}

void ResponseShaper::apply (std::vector<double>& response, double sampleRate, double preDelayMs, double lowCutHz,
                            double highCutHz)
{
    const auto f = filters (sampleRate, lowCutHz, highCutHz);
    for (int i = 0; i < f.count; ++i)
        run (f.sections[static_cast<std::size_t> (i)], response);

    const auto delay = preDelaySamples (preDelayMs, sampleRate);
    // The response grows by `delay` samples.
    if (delay > 0)
        response.insert (response.begin(), delay, 0.0);
}
} // namespace nuvarel
