#include "brevalo/Engine.h"
#include "brevalo/BandFilters.h"
#include "brevalo/Materials.h"

#include "BandRender.h"
#include "BuildScratch.h"
#include "DenormalGuard.h"
#include "ImageSources.h"
#include "LateTail.h"
#include "LargeBuffers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace brevalo
{
namespace
{
constexpr double kLengthFactor = 1.2; // response length over the longest band decay
constexpr double kMinLengthSeconds = 1.0;
constexpr double kMaxMeanAbsorption = 0.99;
constexpr double kSilentBand = 1e-12; // a band whose reflections all stay below this adds nothing

std::uint64_t truncateToCount (double samples)
{
    if (! (samples > 0.0))
        return 0;
    if (samples >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t> (samples);
}

/** Area-weighted mean absorption of the six surfaces, scaled by the damping. */
double meanAbsorption (const Room& room, int band, double damping)
{
    const double aFloor = absorption (room.floor, band);
    const double aCeiling = absorption (room.ceiling, band);
    const double aFront = absorption (room.front, band);
    const double aBack = absorption (room.back, band);
    const double aLeft = absorption (room.left, band);
    const double aRight = absorption (room.right, band);

    const double lw = room.length * room.width;
    const double wh = room.width * room.height;
    const double lh = room.length * room.height;
    const double mean =
        damping * ((aFloor + aCeiling) * lw + (aFront + aBack) * wh + (aLeft + aRight) * lh) / (2.0 * (lw + wh + lh));
    return mean < 0.0 ? 0.0 : (mean > kMaxMeanAbsorption ? kMaxMeanAbsorption : mean);
}

/** The response's length in samples, and whether the ceiling cut it short. */
struct ResponseSpan
{
    std::size_t length = 0;
    bool cutByCeiling = false;
};

/** Samples for the slowest band to decay, within one and twenty seconds: as the room
    without damping decays, and with the late tail as the tail really does (the damping
    makes a band ring longer than that), so the tail ends where it has faded. */
ResponseSpan responseSpan (const Room& room, double damping, bool lateTail)
{
    double longest = 0.0;
    for (int band : kOctaveBands)
        longest = std::max (longest, room.rt60_eyring (band));
    if (lateTail)
    {
        const double volume = room.length * room.width * room.height;
        const double surface = 2.0 * (room.length * room.width + room.width * room.height + room.length * room.height);
        for (int band : kOctaveBands)
            longest = std::max (
                longest, eyringTime (volume, surface, meanAbsorption (room, band, damping), airAbsorption().at (band)));
    }

    const double fs = room.sampleRate;
    const auto decay = truncateToCount (std::floor (kLengthFactor * fs * longest));
    const auto shortest = truncateToCount (std::floor (kMinLengthSeconds * fs));
    const auto longestAllowed = truncateToCount (std::floor (Engine::kMaxLengthSeconds * fs));
    ResponseSpan span;
    span.length = static_cast<std::size_t> (std::min (std::max (decay, shortest), longestAllowed));
    span.cutByCeiling = decay > longestAllowed;
    return span;
}

/** Whether any sample of a band's reflection pattern reaches the silence threshold.
    Every reflection adds a positive amount, so the first sample whose sum gets there
    settles it; normally that is the first reflection of all. */
bool bandIsAudible (const detail::Reflections& reflections, const std::vector<double>& arrivalEnds,
                    double reflectionFactor, double air)
{
    std::size_t next = 0;
    for (double endOfSample : arrivalEnds)
    {
        const auto end = static_cast<std::size_t> (endOfSample);
        if (end == next)
            continue;

        double sum = 0.0;
        for (; next < end; ++next)
        {
            const double d = reflections.distance[next];
            sum += std::pow (reflectionFactor, reflections.count[next]) * std::exp (-air * d) * (1.0 / d);
        }
        if (sum >= kSilentBand)
            return true;
    }
    return false;
}
} // namespace

void Engine::generateIR (int maxOrder)
{
    // Whatever thread builds the response, the filters' ring-down stays off the slow
    // subnormal path (it only ever rounds values below 2.2e-308 to zero).
    const detail::DenormalGuard flushSubnormals;

    const Room& r = room;
    const double fs = r.sampleRate;

    // The response buffer first sorts the reflections by arrival (it holds where each
    // sample's reflections end), then receives the summed bands sample by sample.
    // The last build's response lends its memory.
    std::vector<double> response = std::move (ir);
    ir.clear();
    const auto span = responseSpan (r, damping, lateTail);
    detail::resizeLarge (response, span.length);
    auto& scratch = memory.scratch();
    const auto& reflections = scratch.reflections;
    detail::collectReflections (r, maxOrder, response, scratch.reflections);

    std::uint16_t maxCount = 0;
    for (auto c : reflections.count)
        maxCount = std::max (maxCount, c);

    detail::BandRenderSetup setup;
    setup.numSections = filterMode == 0 ? 2 : 1;
    setup.gainByCount.assign (maxCount + 1u, {});

    std::array<double, kOctaveBands.size()> absorptionByBand {};
    for (std::size_t b = 0; b < kOctaveBands.size(); ++b)
    {
        const int band = kOctaveBands[b];
        absorptionByBand[b] = meanAbsorption (r, band, damping);
        const double reflectionFactor = 1.0 - absorptionByBand[b];
        const double air = airAbsorption().at (band);
        setup.airPerMetre[b] = air;

        const auto edges = bandEdges (band, fs);
        if (! edges.filterable() || ! bandIsAudible (reflections, response, reflectionFactor, air))
            continue; // its lanes stay silent

        for (std::size_t c = 0; c <= maxCount; ++c)
            setup.gainByCount[c][b] = std::pow (reflectionFactor, static_cast<double> (c));

        if (filterMode == 0)
            setup.sections[b] = butter4Bandpass (edges.lo, edges.hi, fs);
        else
            setup.sections[b][0] = bandpassBiquad (edges.centre, fs);
    }

    bands = {};
    bands.numSections = setup.numSections;
    for (std::size_t b = 0; b < kOctaveBands.size(); ++b)
    {
        bands.reflectionFactor[b] = setup.gainByCount.size() > 1 ? setup.gainByCount[1][b] : 0.0;
        bands.airPerMetre[b] = setup.airPerMetre[b];
        bands.sections[b] = setup.sections[b];
    }
    normalisation = 0.0;

    tailFadeStart = tailTakeover = 0;
    tailBandFadeStart = tailBandTakeover = {};
    double peak = 0.0;
    // The tail's filters are designed only for a response that has one.
    std::optional<detail::LateTail> lateField;
    if (lateTail)
        lateField.emplace (r, maxOrder, setup, absorptionByBand, tailSeed, response.size(), scratch);
    if (lateField && span.cutByCeiling)
        lateField->fadeOutAtTheEnd();
    if (lateField && lateField->takesOver())
    {
        auto& tail = *lateField;
        // The image field is rendered only as far as it is heard; the tail fills the rest.
        const auto length = response.size();
        response.resize (tail.measuredUntil());
        detail::renderBands (reflections, setup, response);
        response.resize (length);
        tail.matchImageField (response);
        if (tail.active())
        {
            peak = std::max (tail.mixInto (response, tailLevel),
                             detail::largestMagnitude (response.data(), tail.fadeStart()));
            tailFadeStart = tail.fadeStart();
            tailTakeover = tail.takeover();
            for (std::size_t b = 0; b < kOctaveBands.size(); ++b)
            {
                tailBandFadeStart[b] = tail.bandFadeStart (b);
                tailBandTakeover[b] = tail.bandTakeover (b);
            }
        }
        else
        {
            // Nothing to continue: the image field alone, as without the tail (the arrival
            // ends it was rendered from are gone with the part not rendered).
            detail::collectReflections (r, maxOrder, response, scratch.reflections);
            peak = detail::renderBands (reflections, setup, response);
        }
    }
    else
    {
        peak = detail::renderBands (reflections, setup, response);
    }

    if (peak > 0.0)
    {
        const double scale = 1.0 / peak;
        normalisation = scale;
        for (auto& sample : response)
            sample *= scale;
    }
    ir = std::move (response);
}
} // namespace brevalo
