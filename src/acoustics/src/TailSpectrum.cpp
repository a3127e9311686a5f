#include "TailSpectrum.h"

#include <algorithm>
#include <cmath>

namespace brevalo::detail
{
namespace
{
constexpr std::size_t kThirds = ThirdOctaveBank::kThirds;
constexpr double kLn1000 = 6.907755278982137; // 60 dB of amplitude in nepers
constexpr int kMostRounds = 12;
constexpr double kSettled = 1e-3; // relative change of every node in a round: a hundredth of a dB
} // namespace

TailSpectrum::PerThird TailSpectrum::interpolate (const std::array<double, kLanes>& node) const
{
    // Straight lines between the octaves' centres: for given octave figures no curve has
    // a smaller steepest fall between two of them than the line does.
    PerThird values {};
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        if (! active[b])
            continue;
        const bool below = b > 0 && active[b - 1], above = b + 1 < kLanes && active[b + 1];
        values[0][b] = below ? node[b] + (node[b - 1] - node[b]) / 3.0 : node[b];
        values[1][b] = node[b];
        values[2][b] = above ? node[b] + (node[b + 1] - node[b]) / 3.0 : node[b];
    }
    return values;
}

double TailSpectrum::octaveDecayTime (std::size_t octave, const PerThird& amplitude, const PerThird& rate,
                                      double duration) const
{
    // The octave's energy is a sum of decaying exponentials, w e^(-2 r t); so is its
    // backward integral, S(t) = sum w / (2 r) e^(-2 r t). Its -5 and -35 dB points by
    // Newton's method (ln S is convex), then the line fitted between them, as T30 is read.
    struct Term
    {
        double weight, rate, atEnd; // atEnd: weight e^(-rate duration)
    };
    std::array<Term, kThirds * kLanes> terms {};
    std::size_t count = 0;
    double largest = 0.0;
    for (std::size_t j = 0; j < kThirds; ++j)
        for (std::size_t b = 0; b < kLanes; ++b)
            largest = std::max (largest, amplitude[j][b] * amplitude[j][b] * bank.octaveShares()[octave][j][b]);
    for (std::size_t j = 0; j < kThirds; ++j)
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const double w = amplitude[j][b] * amplitude[j][b] * bank.octaveShares()[octave][j][b];
            if (w > 1e-5 * largest && rate[j][b] > 0.0)
                terms[count++] = { w, 2.0 * rate[j][b], w * std::exp (-2.0 * rate[j][b] * duration) };
        }
    if (count == 0)
        return 0.0;

    // Up to the response's end, as a measurement integrates it.
    const auto integral = [&] (double t, double& slope)
    {
        double s = 0.0, ds = 0.0;
        for (std::size_t i = 0; i < count; ++i)
        {
            const double e = terms[i].weight * std::exp (-terms[i].rate * t);
            s += (e - terms[i].atEnd) / terms[i].rate;
            ds -= e;
        }
        slope = ds / s; // d ln S / dt
        return s;
    };
    double unused;
    const double start = std::log (integral (0.0, unused));
    // From the left of a root of a convex falling curve, Newton's steps never overshoot.
    const auto when = [&] (double dB, double from)
    {
        const double target = start + dB * std::log (10.0) / 10.0;
        double t = from;
        for (int i = 0; i < 60; ++i)
        {
            double slope;
            const double step = (std::log (integral (t, slope)) - target) / slope;
            t -= step;
            if (! (t < duration) || std::abs (step) < 1e-5 * t)
                break;
        }
        return std::min (t, duration);
    };
    const double top = when (-5.0, 0.0);
    const double bottom = when (-35.0, top);
    constexpr int kPoints = 8;
    double st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (int i = 0; i < kPoints; ++i)
    {
        const double t = top + (bottom - top) * i / (kPoints - 1.0);
        double slope;
        const double y = 10.0 * std::log10 (integral (t, slope));
        st += t;
        sy += y;
        stt += t * t;
        sty += t * y;
    }
    const double slope = (kPoints * sty - st * sy) / (kPoints * stt - st * st);
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

TailSpectrum::TailSpectrum (const ThirdOctaveBank& thirds, const std::array<double, kLanes>& octaveDensity,
                            const ThirdOctaveBank::ShareTable& densityShares,
                            const std::array<double, kLanes>& decayTime, double sampleRate, double duration)
    : bank (thirds)
{
    // The octaves from 125 Hz to 4 kHz keep their T30; an octave at either end decays as
    // its thirds do, since holding it to its own time would steepen the slope from its
    // neighbour into a step (8 kHz decays three times faster than 4 kHz in a large room,
    // so its lower third rings longest).
    constexpr std::array<bool, kLanes> corrected { false, true, true, true, true, true, true, false };
    std::array<double, kLanes> level {}, rate {}, targetRate {};
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        active[b] = octaveDensity[b] > 0.0 && decayTime[b] > 0.0 && bank.used (1, b);
        if (! active[b])
            continue;
        level[b] = std::log (octaveDensity[b]);
        rate[b] = targetRate[b] = kLn1000 / decayTime[b];
    }

    PerThird amplitude {}, thirdRate {};
    const auto place = [&]
    {
        amplitude = interpolate (level);
        thirdRate = interpolate (rate);
        for (std::size_t j = 0; j < kThirds; ++j)
            for (std::size_t b = 0; b < kLanes; ++b)
                amplitude[j][b] = active[b] && bank.used (j, b) ? std::exp (amplitude[j][b]) : 0.0;
    };
    place();
    for (int round = 0; round < kMostRounds; ++round)
    {
        double change = 0.0;
        // Each octave's level: the density its thirds' noise has in it, skirts included.
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            if (! active[b])
                continue;
            double density = 0.0;
            for (std::size_t j = 0; j < kThirds; ++j)
                for (std::size_t k = 0; k < kLanes; ++k)
                    density += amplitude[j][k] * amplitude[j][k] * densityShares[b][j][k];
            if (density > 0.0)
            {
                const double step = 0.5 * std::log (octaveDensity[b] * octaveDensity[b] / density);
                level[b] += step;
                change = std::max (change, std::abs (step));
            }
        }
        place();
        // Each octave's decay: its T30 as a measurement through sharp octave edges reads it.
        std::array<double, kLanes> measured {};
        for (std::size_t b = 0; b < kLanes; ++b)
            if (active[b] && corrected[b])
                measured[b] = octaveDecayTime (b, amplitude, thirdRate, duration);
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            if (! (measured[b] > 0.0))
                continue;
            const double faster =
                std::clamp (rate[b] * measured[b] / decayTime[b], 0.5 * targetRate[b], 2.0 * targetRate[b]);
            change = std::max (change, std::abs (faster / rate[b] - 1.0));
            rate[b] = faster;
        }
        place();
        if (change < kSettled)
            break;
    }

    thirdAmplitude = amplitude;
    for (std::size_t j = 0; j < kThirds; ++j)
        for (std::size_t b = 0; b < kLanes; ++b)
            thirdDecay[j][b] = std::exp (-thirdRate[j][b] / sampleRate);
}
} // namespace brevalo::detail
