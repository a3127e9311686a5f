/*
 * Builds and caches the late tail's filter set. The public constructor designs the octave
 * band-passes from the decay times and passes them, with the decay order, to the private one. That
 * one copies their sections, settling time and two-pass power, builds the third-octave bank for
 * octaves of nonzero gain with a settled-state factor per group, then tabulates what each octave
 * sees of each third.
 */
#include "TailFilters.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace brevalo::detail
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

} // namespace

// Per neighbouring pair: 1 when the lower band rings longer, -1 when the upper does, 0 on a tie;
// forRoom compares only this.
TailFilters::Order TailFilters::orderOf (const std::array<double, kLanes>& decayTime)
{
    Order order {};
    for (std::size_t b = 0; b + 1 < kLanes; ++b)
        order[b] = decayTime[b] > decayTime[b + 1] ? 1 : (decayTime[b + 1] > decayTime[b] ? -1 : 0);
    return order;
}

std::array<bool, kLanes> TailFilters::usedOctaves (const TailBands::Sections& sections)
{
    std::array<bool, kLanes> used {};
    for (std::size_t b = 0; b < kLanes; ++b)
        used[b] = unitGain (sections[b]) != 0.0;
    return used;
}

TailFilters::TailFilters (double sampleRate, const std::array<double, kLanes>& decayTime)
    : TailFilters (sampleRate, orderOf (decayTime), TailBands (decayTime, sampleRate))
{
}

// bank reads octaveBands, which is declared, and so initialised, before it.
TailFilters::TailFilters (double sampleRate, const Order& decayOrder, const TailBands& octaveDesign)
    : rate (sampleRate),
      order (decayOrder),
      octaveBands (octaveDesign.sections()),
      settling (octaveDesign.settlingSamples()),
      twoPassPower (octaveDesign.twoPassPower()),
      bank (sampleRate, usedOctaves (octaveBands)),
      states { SettledState<ThirdOctaveBank::kSections> (Cascade (bank.group (0))),
               SettledState<ThirdOctaveBank::kSections> (Cascade (bank.group (1))),
               SettledState<ThirdOctaveBank::kSections> (Cascade (bank.group (2))) }
{
    static_assert (ThirdOctaveBank::kThirds == 3, "three groups of thirds");

    // In linear frequency, on a grid even in log frequency two octaves either side of each
    // band: the level each octave asks for is in the terms its band measured it in.
    constexpr int kPoints = 64;
    for (std::size_t octave = 0; octave < kLanes; ++octave)
    {
        if (unitGain (octaveBands[octave]) == 0.0)
            continue;
        const double centre = ThirdOctaveBank::centre (1, octave);
        const double lo = centre / 4.0, hi = std::min (centre * 4.0, 0.49 * sampleRate);
        const double step = std::pow (hi / lo, 1.0 / kPoints);
        double seen = 0.0;
        // Points sit mid-cell in log frequency; a 1 kHz centre at 48 kHz gives lo 250, hi 4000 and
        // step 16^(1/64), about 1.044.
        double f = lo * std::sqrt (step);
        for (int i = 0; i < kPoints; ++i, f *= step)
        {
            const double once = TailBands::powerAt (octaveBands[octave], 2.0 * kPi * f / sampleRate);
            // Squaring the one-pass power gives the forward-and-backward response; f turns
            // log-spaced steps into equal weight per hertz.
            const double weight = f * once * once;
            seen += weight;
            const double w = bank.warped (f);
            for (std::size_t j = 0; j < ThirdOctaveBank::kThirds; ++j)
                for (std::size_t b = 0; b < kLanes; ++b)
                    shares[octave][j][b] += weight * bank.powerAt (j, b, w);
        }
        // Each share becomes a fraction of what the octave sees of white noise.
        for (auto& third : shares[octave])
            for (auto& share : third)
                share = seen > 0.0 ? share / seen : 0.0;
    }
}

const TailFilters& TailFilters::forRoom (double sampleRate, const std::array<double, kLanes>& decayTime)
{
    thread_local std::unique_ptr<TailFilters> last;
    // Replacing the set destroys the old one, so a returned reference lasts only until this
    // thread's next call.
    if (last == nullptr || last->rate != sampleRate || last->order != orderOf (decayTime))
        last = std::make_unique<TailFilters> (sampleRate, decayTime);
    return *last;
}
} // namespace brevalo::detail
