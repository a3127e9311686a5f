#include "LateTail.h"
#include "SectionLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevalo::detail
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeSeconds = 0.05; // long against the 63 Hz filter's settling, short against any decay
constexpr double kUniformToUnitVariance = 3.4641016151377546; // 2 sqrt 3: [-1/2, 1/2) to variance 1

std::uint64_t splitMix (std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/** White noise in [-1/2, 1/2) from a xorshift generator. Every band is driven by the same
    noise, as every band is by the same reflections: the band filters overlap and partly
    cancel around their shared edges when fed alike (some 7 dB of each band's energy in
    the fourth-order mode), so independent noise per band would not sound like the image
    field it continues. */
struct Noise
{
    std::uint64_t state;

    explicit Noise (std::uint32_t seed) : state (splitMix (seed))
    {
        if (state == 0)
            state = 1; // the one state xorshift never leaves
    }

    BREVALO_ALWAYS_INLINE double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 52 bits as the mantissa of a double in [1, 2), then shifted to centre.
        const std::uint64_t bits = (state >> 12) | 0x3FF0000000000000ull;
        double value;
        std::memcpy (&value, &bits, sizeof value);
        return value - 1.5;
    }
};

/** Energy per band of the image field through the band filters, over [before, split)
    and [split, end): the render's arithmetic, each band kept on its own. */
template <int NumSections>
BREVALO_ALWAYS_INLINE std::array<Lanes, 2> imageEnergy (const Reflections& reflections, const BandRenderSetup& setup,
                                                        const std::vector<double>& arrivalEnds,
                                                        std::size_t before, std::size_t split, std::size_t end)
{
    SectionLanes first (setup, 0);
    SectionLanes second (setup, 1);
    Lanes airExponent {};
    for (std::size_t b = 0; b < kLanes; ++b)
        airExponent[b] = -setup.airPerMetre[b];

    std::array<Lanes, 2> energy {};
    std::size_t next = 0;
    for (std::size_t n = 0; n < end; ++n)
    {
        Lanes x {};
        for (const auto last = static_cast<std::size_t> (arrivalEnds[n]); next < last; ++next)
        {
            const double d = reflections.distance[next];
            Lanes gain;
            std::memcpy (&gain, setup.gainByCount[reflections.count[next]].data(), sizeof gain);
            x = x + gain * expLanes (airExponent * d) * (1.0 / d);
        }
        Lanes y = first.process (x);
        if constexpr (NumSections == 2)
            y = second.process (y);
        if (n >= before)
            energy[n < split ? 0 : 1] = energy[n < split ? 0 : 1] + y * y;
    }
    return energy;
}

/** Energy per band of a unit impulse through the band filters: what white noise of unit
    variance keeps of its power. */
template <int NumSections>
BREVALO_ALWAYS_INLINE Lanes noiseGain (const BandRenderSetup& setup, std::size_t samples)
{
    SectionLanes first (setup, 0);
    SectionLanes second (setup, 1);
    Lanes energy {};
    for (std::size_t n = 0; n < samples; ++n)
    {
        Lanes y = first.process (splat (n == 0 ? 1.0 : 0.0));
        if constexpr (NumSections == 2)
            y = second.process (y);
        energy = energy + y * y;
    }
    return energy;
}

struct MixPlan
{
    std::size_t begin, fadeBegin, fadeEnd;
    Lanes envelope; // noise gain per band at `begin`
    Lanes decay;    // its ratio from one sample to the next
    std::uint32_t seed;
};

template <int NumSections>
BREVALO_ALWAYS_INLINE double mixWith (const BandRenderSetup& setup, const MixPlan& plan, std::vector<double>& response)
{
    SectionLanes first (setup, 0);
    SectionLanes second (setup, 1);
    Noise noise (plan.seed);
    Lanes envelope = plan.envelope;
    double* out = response.data();
    const std::size_t length = response.size();

    const auto step = [&]
    {
        Lanes y = first.process (envelope * noise.next());
        if constexpr (NumSections == 2)
            y = second.process (y);
        envelope = envelope * plan.decay;
        double sum = 0.0;
        for (std::size_t b = 0; b < kLanes; ++b)
            sum += y[b];
        return sum;
    };

    // The filters run from a little before the fade, so the tail enters already settled.
    for (std::size_t n = plan.begin; n < plan.fadeBegin; ++n)
        step();

    double peak = 0.0;
    const double fade = static_cast<double> (plan.fadeEnd - plan.fadeBegin);
    for (std::size_t n = plan.fadeBegin; n < plan.fadeEnd; ++n)
    {
        // Equal power: the image field and the tail are uncorrelated, so cos^2 + sin^2 = 1
        // keeps the energy of the sum on the envelope both share at the middle.
        const double angle = 0.5 * kPi * (static_cast<double> (n - plan.fadeBegin) + 0.5) / fade;
        out[n] = out[n] * std::cos (angle) + step() * std::sin (angle);
        peak = std::max (peak, std::abs (out[n]));
    }
    for (std::size_t n = plan.fadeEnd; n < length; ++n)
    {
        out[n] = step();
        peak = std::max (peak, std::abs (out[n]));
    }
    return peak;
}

BREVALO_LANE_CLONES double mixFourthOrder (const BandRenderSetup& setup, const MixPlan& plan, std::vector<double>& response)
{
    return mixWith<2> (setup, plan, response);
}

BREVALO_LANE_CLONES double mixSecondOrder (const BandRenderSetup& setup, const MixPlan& plan, std::vector<double>& response)
{
    return mixWith<1> (setup, plan, response);
}
} // namespace

LateTail::LateTail (const Room& room, int maxOrder, const BandRenderSetup& renderSetup,
                    const std::array<double, kLanes>& meanAbsorption, std::uint32_t noiseSeed, std::size_t responseLength)
    : setup (renderSetup), seed (noiseSeed), length (responseLength), sampleRate (room.sampleRate)
{
    const double fs = sampleRate;
    const double shortest = std::min ({ room.length, room.width, room.height });
    if (maxOrder < 1 || ! (fs > 0.0) || ! (shortest > 0.0))
        return;

    // The images up to order N fill a box of cells reaching at least 2 N times each extent
    // from the microphone. Inside that radius every direction brings all of its images;
    // beyond it the shell loses them first along the shortest extent, the arrivals thin
    // out and the field stops being diffuse. The tail has taken over by then.
    const double covered = 2.0 * maxOrder * shortest * kSecondsPerMetre * fs;
    if (! (covered < static_cast<double> (length)))
        return; // the image field stays whole to the end of the response
    fadeEnd = static_cast<std::size_t> (covered);
    const auto fade = std::min (static_cast<std::size_t> (std::lround (kFadeSeconds * fs)), fadeEnd / 2);
    if (fade == 0)
    {
        fadeEnd = 0;
        return;
    }
    fadeBegin = fadeEnd - fade;

    const double volume = room.length * room.width * room.height;
    const double surface = 2.0 * (room.length * room.width + room.width * room.height + room.length * room.height);
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        // The room's own decay: Eyring with the absorption the image sources lose per reflection.
        const double decayTime = eyringTime (volume, surface, meanAbsorption[b], setup.airPerMetre[b]);
        decayPerSample[b] = std::exp (-3.0 * std::log (10.0) / (decayTime * fs)); // -60 dB of energy over decayTime
    }
}

void LateTail::matchImageField (const Reflections& reflections, const std::vector<double>& arrivalEnds)
{
    if (fadeEnd == 0 || arrivalEnds.size() < fadeEnd)
        return;

    // Two windows of the fade's length: the fade itself and the stretch before it, both
    // inside the radius where the image field is whole. Reflections coinciding in time
    // (the images of a source and microphone at the same width or height pair up) add
    // coherently, so the energy is measured through the filters rather than summed.
    const std::size_t fade = fadeEnd - fadeBegin;
    const std::size_t before = fadeBegin > fade ? fadeBegin - fade : 0;
    const bool single = setup.numSections == 1;
    const auto energy = single ? imageEnergy<1> (reflections, setup, arrivalEnds, before, fadeBegin, fadeEnd)
                               : imageEnergy<2> (reflections, setup, arrivalEnds, before, fadeBegin, fadeEnd);
    // The 63 Hz filter, the slowest, rings down by some 80 dB of energy per tenth of a
    // second: a quarter second holds all of its energy that a double can tell apart.
    const auto ringing = static_cast<std::size_t> (std::ceil (0.25 * sampleRate));
    const Lanes gain = single ? noiseGain<1> (setup, ringing) : noiseGain<2> (setup, ringing);

    // The level is read at the middle of the fade from the decay between the two windows.
    const double earlySpan = static_cast<double> (fadeBegin - before);
    const double lateSpan = static_cast<double> (fade);
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const double e1 = earlySpan > 0.0 ? energy[0][b] / earlySpan : 0.0;
        const double e2 = energy[1][b] / lateSpan;
        double level = (energy[0][b] + energy[1][b]) / (earlySpan + lateSpan);
        if (e1 > e2 && e2 > 0.0)
        {
            // An exponential averaged over a window is sinh(x)/x times its middle value.
            const double rate = std::log (e1 / e2) / (0.5 * (earlySpan + lateSpan));
            const double x = 0.5 * rate * lateSpan;
            level = e2 * x / std::sinh (x);
        }
        noiseAtFade[b] = level > 0.0 && gain[b] > 0.0 ? std::sqrt (level / gain[b]) : 0.0;
        matched = matched || noiseAtFade[b] > 0.0;
    }
}

double LateTail::mixInto (std::vector<double>& response) const
{
    if (! matched || response.size() != length)
        return 0.0;

    const std::size_t fade = fadeEnd - fadeBegin;
    MixPlan plan;
    plan.begin = fadeBegin - std::min (fadeBegin, fade);
    plan.fadeBegin = fadeBegin;
    plan.fadeEnd = fadeEnd;
    plan.seed = seed;
    const double middle = static_cast<double> (fadeBegin) + 0.5 * static_cast<double> (fade);
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        plan.decay[b] = decayPerSample[b];
        plan.envelope[b] = kUniformToUnitVariance * noiseAtFade[b]
                           * std::pow (decayPerSample[b], static_cast<double> (plan.begin) - middle);
    }
    return setup.numSections == 1 ? mixSecondOrder (setup, plan, response) : mixFourthOrder (setup, plan, response);
}
} // namespace brevalo::detail
