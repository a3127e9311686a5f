#include "RoomAcoustics.h"

#include "MeasuredReverberation.h"

#include "brevalo/BandFilters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nuvarel
{
namespace
{
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHighestEdgeFraction = 0.45; // as MeasuredReverberation
constexpr double kOnsetDb = -20.0;

std::size_t onsetOf (const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (auto v : samples)
        peak = std::max (peak, std::abs (v));
    if (! (peak > 0.0f))
        return samples.size();
    const auto threshold = peak * static_cast<float> (std::pow (10.0, kOnsetDb / 20.0));
    return static_cast<std::size_t> (
        std::find_if (samples.begin(), samples.end(), [threshold] (float v) { return std::abs (v) >= threshold; })
        - samples.begin());
}

/** One octave of `samples` from `onset` on, filtered forward. */
std::vector<double> bandFrom (const std::vector<float>& samples, std::size_t onset,
                              const std::array<brevalo::Biquad, 3>& sections)
{
    // The filter runs over the whole response, so its state at the onset is what it is.
    std::vector<double> input (samples.begin(), samples.end());
    std::vector<double> band (samples.size(), 0.0);
    brevalo::runCascadeAdd (sections.data(), sections.size(), input.data(), band.data(), band.size());
    band.erase (band.begin(), band.begin() + static_cast<std::ptrdiff_t> (onset));
    return band;
}

/** Every `factor`-th sample of `samples` through a linear-phase low-pass (Blackman-windowed
    sinc) at 0.4 of the new rate, its delay taken out; nothing once `stop` says so (asked
    every few thousand outputs: a 20 s pair at 192 kHz takes the worker seconds). */
std::optional<std::vector<float>> decimated (const std::vector<float>& samples, int factor,
                                             const std::function<bool()>& stop)
{
    constexpr std::size_t kOutputsBetweenStops = 4096;
    const int half = 16 * factor;
    std::vector<double> taps (static_cast<std::size_t> (2 * half + 1));
    const double cutoff = 0.4 / factor; // of the input's rate
    double sum = 0.0;
    for (int i = -half; i <= half; ++i)
    {
        const double x = 2.0 * cutoff * i;
        const double sinc = i == 0 ? 1.0 : std::sin (3.14159265358979323846 * x) / (3.14159265358979323846 * x);
        const double w = 0.42 + 0.5 * std::cos (3.14159265358979323846 * i / half)
                         + 0.08 * std::cos (2.0 * 3.14159265358979323846 * i / half);
        taps[static_cast<std::size_t> (i + half)] = sinc * w;
        sum += sinc * w;
    }
    std::vector<float> out (samples.size() / static_cast<std::size_t> (factor));
    const auto n = static_cast<std::ptrdiff_t> (samples.size());
    for (std::size_t k = 0; k < out.size(); ++k)
    {
        if (k % kOutputsBetweenStops == 0 && stop())
            return std::nullopt;
        const auto centre = static_cast<std::ptrdiff_t> (k) * factor;
        double acc = 0.0;
        for (int i = -half; i <= half; ++i)
            if (const auto at = centre - i; at >= 0 && at < n)
                acc += taps[static_cast<std::size_t> (i + half)] * samples[static_cast<std::size_t> (at)];
        out[k] = static_cast<float> (acc / sum);
    }
    return out;
}

/** max |sum l[t] r[t + lag]| / sqrt (sum l^2 sum r^2) over |lag| <= maxLag, t in [from, to). */
double iacc (const std::vector<double>& l, const std::vector<double>& r, std::size_t from, std::size_t to, int maxLag,
             const std::function<bool()>& stop)
{
    to = std::min ({ to, l.size(), r.size() });
    if (from >= to)
        return kNaN;
    double el = 0.0, er = 0.0;
    for (auto t = from; t < to; ++t)
    {
        el += l[t] * l[t];
        er += r[t] * r[t];
    }
    if (! (el > 0.0) || ! (er > 0.0))
        return kNaN;
    double best = 0.0;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        if (stop())
            return kNaN;
        // The window stays on the left channel's [from, to); the right is read where it exists.
        const auto first = static_cast<std::ptrdiff_t> (from), last = static_cast<std::ptrdiff_t> (to);
        const auto lo = std::max (first, -static_cast<std::ptrdiff_t> (lag));
        const auto hi = std::min (last, static_cast<std::ptrdiff_t> (r.size()) - lag);
        double sum = 0.0;
        for (auto t = lo; t < hi; ++t)
            sum += l[static_cast<std::size_t> (t)] * r[static_cast<std::size_t> (t + lag)];
        best = std::max (best, std::abs (sum));
    }
    // A lag shifts the right channel's window off the energy it is normalised by, which can
    // lift the ratio a hair above 1 where the level changes fast: a coefficient, so at most 1.
    return std::min (1.0, best / std::sqrt (el * er));
}
} // namespace

RoomAcoustics::Figures RoomAcoustics::none()
{
    Figures f;
    for (auto* bands : { &f.edt, &f.t20, &f.t30, &f.c50, &f.c80, &f.d50, &f.ts, &f.iaccEarly, &f.iaccLate })
        bands->fill (kNaN);
    return f;
}

double RoomAcoustics::decayTime (const std::vector<double>& remaining, double fromDb, double toDb, double sampleRate)
{
    if (remaining.empty() || ! (remaining.front() > 0.0) || ! std::isfinite (remaining.front()))
        return kNaN;
    const auto total = remaining.front();
    const auto start = std::pow (10.0, fromDb / 10.0) * total;
    const auto stop = std::pow (10.0, toDb / 10.0) * total;
    const auto first = static_cast<std::size_t> (
        std::find_if (remaining.begin(), remaining.end(), [start] (double e) { return e <= start; })
        - remaining.begin());
    const auto last = static_cast<std::size_t> (
        std::find_if (remaining.begin(), remaining.end(), [stop] (double e) { return e <= stop; }) - remaining.begin());
    // Integration from a finite end bends every curve down in its last stretch: a range that
    // ends only there was never reached by the decay itself.
    if (last >= remaining.size() / 10 * 9 || last < first + 2 || ! (remaining[last] > 0.0))
        return kNaN;

    // Least squares through (t, dB), t relative to the first point, for precision.
    double st = 0.0, sd = 0.0, stt = 0.0, tDb = 0.0;
    const auto count = static_cast<double> (last - first + 1);
    for (auto i = first; i <= last; ++i)
    {
        const auto t = static_cast<double> (i - first) / sampleRate;
        const auto db = 10.0 * std::log10 (remaining[i] / total);
        st += t;
        sd += db;
        stt += t * t;
        tDb += t * db;
    }
    const auto slope = (count * tDb - st * sd) / (count * stt - st * st);
    return slope < 0.0 ? -60.0 / slope : kNaN;
}

RoomAcoustics::Figures RoomAcoustics::measure (const std::vector<float>& left, const std::vector<float>& right,
                                               double sampleRate)
{
    return *measure (left, right, sampleRate, [] { return false; });
}

std::optional<RoomAcoustics::Figures> RoomAcoustics::measure (const std::vector<float>& left,
                                                              const std::vector<float>& right, double sampleRate,
                                                              const std::function<bool()>& stop)
{
    if (const auto factor = static_cast<int> (sampleRate / 44100.0); factor >= 2)
    {
        const auto lowLeft = decimated (left, factor, stop);
        if (! lowLeft)
            return std::nullopt;
        const auto lowRight =
            right.empty() ? std::optional<std::vector<float>> (right) : decimated (right, factor, stop);
        if (! lowRight)
            return std::nullopt;
        return measure (*lowLeft, *lowRight, sampleRate / factor, stop);
    }

    auto figures = none();
    figures.measured = 1;
    const bool pair = ! right.empty();
    figures.pair = pair ? 1 : 0;
    if (left.empty() || ! (sampleRate > 0.0))
        return figures;
    const auto onset = std::min (onsetOf (left), pair ? onsetOf (right) : left.size());
    if (onset >= left.size())
        return figures;

    const auto at = [sampleRate] (double seconds)
    { return static_cast<std::size_t> (std::lround (seconds * sampleRate)); };
    const int maxLag = static_cast<int> (std::lround (0.001 * sampleRate));
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
    {
        if (stop())
            return std::nullopt;
        const auto centre = static_cast<double> (brevalo::kOctaveBands[b]);
        if (centre * std::sqrt (2.0) >= kHighestEdgeFraction * sampleRate)
            continue;
        const auto sections = MeasuredReverberation::octaveBandPass (centre, sampleRate);
        const auto l = bandFrom (left, onset, sections);
        std::vector<double> r;
        if (pair)
            r = bandFrom (right, std::min (onset, right.size()), sections);

        // The channels' energies summed, then integrated backwards from the end.
        std::vector<double> energy (l.size());
        for (std::size_t t = 0; t < l.size(); ++t)
            energy[t] = l[t] * l[t] + (t < r.size() ? r[t] * r[t] : 0.0);
        std::vector<double> remaining (energy.size());
        double sum = 0.0, moment = 0.0;
        for (auto t = energy.size(); t-- > 0;)
        {
            remaining[t] = (sum += energy[t]);
            moment += static_cast<double> (t) * energy[t];
        }
        if (! (sum > 0.0) || ! std::isfinite (sum))
            continue;

        figures.edt[b] = decayTime (remaining, 0.0, -10.0, sampleRate);
        figures.t20[b] = decayTime (remaining, -5.0, -25.0, sampleRate);
        figures.t30[b] = decayTime (remaining, -5.0, -35.0, sampleRate);
        const auto early = [&] (std::size_t n) { return sum - (n < remaining.size() ? remaining[n] : 0.0); };
        const auto late = [&] (std::size_t n) { return n < remaining.size() ? remaining[n] : 0.0; };
        figures.c50[b] = 10.0 * std::log10 (early (at (0.05)) / late (at (0.05)));
        figures.c80[b] = 10.0 * std::log10 (early (at (0.08)) / late (at (0.08)));
        figures.d50[b] = early (at (0.05)) / sum;
        figures.ts[b] = moment / sum / sampleRate;
        if (! std::isfinite (figures.c50[b]))
            figures.c50[b] = kNaN;
        if (! std::isfinite (figures.c80[b]))
            figures.c80[b] = kNaN;
        if (pair)
        {
            figures.iaccEarly[b] = iacc (l, r, 0, at (0.08), maxLag, stop);
            figures.iaccLate[b] = iacc (l, r, at (0.08), l.size(), maxLag, stop);
            if (stop())
                return std::nullopt;
        }
    }
    return figures;
}
} // namespace nuvarel
