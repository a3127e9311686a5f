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
constexpr double kFadeSeconds = 0.05; // long against the image field's arrivals, short against any decay
constexpr double kUniformToUnitVariance = 3.4641016151377546; // 2 sqrt 3: [-1/2, 1/2) to variance 1

std::uint64_t splitMix (std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/** White noise in [-1/2, 1/2), an independent xorshift generator per band. The steep
    tail filters barely overlap, so the bands need not share their noise as the image
    field's bands share their reflections. */
struct NoiseLanes
{
#if defined(__GNUC__) && ! defined(BREVALO_PORTABLE_LANES)
    LaneBits state;
#else
    std::int64_t state[kLanes];
#endif

    explicit NoiseLanes (std::uint32_t seed)
    {
        std::uint64_t chain = seed;
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            chain = splitMix (chain);
            state[b] = static_cast<std::int64_t> (chain != 0 ? chain : 1); // the one state xorshift never leaves
        }
    }

    BREVALO_ALWAYS_INLINE Lanes next()
    {
#if defined(__GNUC__) && ! defined(BREVALO_PORTABLE_LANES)
        // Logical right shifts on the bits as unsigned.
        using Unsigned = std::uint64_t __attribute__ ((vector_size (kLanes * sizeof (std::uint64_t))));
        auto x = reinterpret_cast<Unsigned&> (state);
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        state = reinterpret_cast<LaneBits&> (x);
        // The top 52 bits as the mantissa of a double in [1, 2), then shifted to centre.
        const Unsigned bits = (x >> 12) | 0x3FF0000000000000ull;
        Lanes v;
        std::memcpy (&v, &bits, sizeof v);
        return v - 1.5;
#else
        Lanes v;
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            auto x = static_cast<std::uint64_t> (state[b]);
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            state[b] = static_cast<std::int64_t> (x);
            const std::uint64_t bits = (x >> 12) | 0x3FF0000000000000ull;
            double value;
            std::memcpy (&value, &bits, sizeof value);
            v[b] = value - 1.5;
        }
        return v;
#endif
    }
};

/** One section of every band's tail filter with its numerator scaled to b0 = 1 (the
    gain goes into the tail's envelope): two multiplies fewer per section and sample, and
    the feedback path through a1 is one add shorter. The zeros lie on the unit circle, so
    b2 is then exactly 1 or -1. */
struct UnitSectionLanes
{
    Lanes b1 {}, b2 {}, a1 {}, a2 {};
    Lanes z1 {}, z2 {};

    UnitSectionLanes (const TailBands::Sections& f, std::size_t index)
    {
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const auto& s = f[b][index];
            const double scale = s.b0 != 0.0 ? 1.0 / s.b0 : 0.0; // a silent band stays silent
            b1[b] = s.b1 * scale;
            b2[b] = s.b2 * scale;
            a1[b] = s.a1;
            a2[b] = s.a2;
        }
    }

    BREVALO_ALWAYS_INLINE Lanes process (Lanes x)
    {
        const Lanes y = x + z1;
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

/** The tail's five band-filter sections in cascade, every band side by side. */
template <typename Section>
struct TailCascade
{
    Section s0, s1, s2, s3, s4;

    explicit TailCascade (const TailBands::Sections& f)
        : s0 (f, 0),
          s1 (f, 1),
          s2 (f, 2),
          s3 (f, 3),
          s4 (f, 4)
    {
    }

    BREVALO_ALWAYS_INLINE Lanes process (Lanes x)
    {
        return s4.process (s3.process (s2.process (s1.process (s0.process (x)))));
    }
};

/** The tail filters as the image field is measured through. */
using TailLanes = TailCascade<SectionLanes>;
/** The same filters for the tail's noise, without their gains (see unitGain). */
using UnitTailLanes = TailCascade<UnitSectionLanes>;

/** The gain UnitTailLanes leaves out, per band: the product of the sections' b0. */
double unitGain (const std::array<Biquad, TailBands::kSections>& sections)
{
    double gain = 1.0;
    for (const auto& s : sections)
        gain *= s.b0;
    return gain;
}
static_assert (TailBands::kSections == 5, "TailLanes runs five sections");

/** Energy per band of the rendered image field from `begin` on, sample n weighted by
    weights[n - begin], through the tail filters run forwards and then backwards over
    rendered[0, length): without a delay, so a window holds the energy the
    field has there, not what a causal filter still rings of the louder arrivals before
    it (at 63 Hz that lag is tens of milliseconds, as long as a small room's whole fade).
    The rendered bands overlap and partly cancel where they meet (their filters are fed
    alike), so the response as rendered is what the tail has to continue, not each band's
    reflections on their own. */
BREVALO_LANE_CLONES void imageEnergy (const std::vector<double>& rendered, const TailBands::Sections& filters,
                                      std::size_t length, std::size_t begin, const std::vector<double>& weights,
                                      double (&out)[kLanes])
{
    // Plain doubles, eight per sample: the buffer need not be aligned for the lanes.
    std::vector<double> forward (length * kLanes);
    {
        TailLanes bands (filters);
        for (std::size_t n = 0; n < length; ++n)
        {
            const Lanes y = bands.process (splat (rendered[n]));
            std::memcpy (forward.data() + n * kLanes, &y, sizeof y);
        }
    }
    const std::size_t end = std::min (length, begin + weights.size());
    TailLanes bands (filters);
    Lanes energy {};
    for (std::size_t n = length; n-- > begin;)
    {
        Lanes x;
        std::memcpy (&x, forward.data() + n * kLanes, sizeof x);
        const Lanes y = bands.process (x);
        if (n < end)
            energy = energy + y * y * weights[n - begin];
    }
    for (std::size_t b = 0; b < kLanes; ++b)
        out[b] = energy[b];
}

struct MixPlan
{
    std::size_t settling, fadeBegin, fadeEnd;
    Lanes envelope; // gain per band at fadeBegin
    Lanes decay;    // its ratio from one sample to the next
    std::uint32_t seed;
};

BREVALO_LANE_CLONES double mixTail (const TailBands::Sections& filters, const MixPlan& plan,
                                    std::vector<double>& response)
{
    UnitTailLanes bands (filters);
    NoiseLanes noise (plan.seed);
    Lanes envelope = plan.envelope;
    double* out = response.data();
    const std::size_t length = response.size();

    // The filters run ahead of the fade on noise alone, so the tail enters settled; the
    // decay is applied after them, so it is exact to the sample whatever they ring.
    for (std::size_t n = 0; n < plan.settling; ++n)
        bands.process (noise.next());

    const auto step = [&]
    {
        const Lanes y = bands.process (noise.next()) * envelope;
        envelope = envelope * plan.decay;
        // Pairwise, in a fixed order: shorter than a running sum, and as reproducible.
        return ((y[0] + y[1]) + (y[2] + y[3])) + ((y[4] + y[5]) + (y[6] + y[7]));
    };
    static_assert (kLanes == 8, "the sum above adds eight lanes");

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
} // namespace

LateTail::LateTail (const Room& room, int maxOrder, const BandRenderSetup& renderSetup,
                    const std::array<double, kLanes>& meanAbsorption, std::uint32_t noiseSeed,
                    std::size_t responseLength)
    : setup (renderSetup),
      seed (noiseSeed),
      length (responseLength),
      sampleRate (room.sampleRate)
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
    // It takes over earlier where the field has mixed: some sqrt(V) milliseconds (V in
    // cubic metres) after the direct sound, the reflections arrive too densely to be heard
    // apart; and before the fastest band has lost 10 dB, since until the take-over an
    // octave decays as the image field does, its neighbours' skirts included, and a damped
    // room's image field carries most of its decay early. The fade runs up to 50 ms before
    // the take-over and never reaches back to the direct sound.
    const double volume = room.length * room.width * room.height;
    const double surface = 2.0 * (room.length * room.width + room.width * room.height + room.length * room.height);
    std::array<double, kLanes> decayTime {};
    double fastest = 1e300;
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        // The room's own decay: Eyring with the absorption the image sources lose per reflection.
        decayTime[b] = eyringTime (volume, surface, meanAbsorption[b], setup.airPerMetre[b]);
        decayPerSample[b] = std::exp (-3.0 * std::log (10.0) / (decayTime[b] * fs)); // -60 dB of energy over decayTime
        fastest = std::min (fastest, decayTime[b]);
    }
    const double dx = room.micX - room.sourceX, dy = room.micY - room.sourceY, dz = room.micZ - room.sourceZ;
    const double direct = std::sqrt (dx * dx + dy * dy + dz * dz) * kSecondsPerMetre * fs;
    const double mixed = (std::sqrt (volume) * 1e-3 + kFadeSeconds) * fs;
    const double end = direct + std::min ({ mixed, fastest / 6.0 * fs, covered - direct });
    if (! (end < static_cast<double> (length)) || ! (end > direct))
        return; // the image field stays whole to the end of the response
    fadeEnd = static_cast<std::size_t> (end);
    const auto lastDirect = static_cast<std::size_t> (std::ceil (direct)) + 1;
    const auto fade = std::min (static_cast<std::size_t> (std::lround (kFadeSeconds * fs)),
                                fadeEnd > lastDirect ? (fadeEnd - lastDirect) / 2 : 0);
    if (fade == 0)
    {
        fadeEnd = 0;
        return;
    }
    fadeBegin = fadeEnd - fade;

    const TailBands bands (decayTime, fs);
    filters = bands.sections();
    settling = bands.settlingSamples();
    measuredNoisePower = bands.twoPassPower();
    // The backward pass starts cold where the rendering stops; half the settling time
    // leaves its start 17 dB down by the fade, on a field that has itself decayed since.
    measureEnd = std::min (length, fadeEnd + settling / 2);
}

void LateTail::matchImageField (const std::vector<double>& rendered)
{
    if (fadeEnd == 0 || rendered.size() < measureEnd)
        return;

    // The response keeps its peak where the image field has it: in a small room a strong
    // early reflection can come after the direct sound, so the fade starts after it.
    std::size_t loudest = 0;
    for (std::size_t n = 0; n < fadeEnd; ++n)
        loudest = std::abs (rendered[n]) > std::abs (rendered[loudest]) ? n : loudest;
    if (loudest + 2 >= fadeEnd)
        return; // the loudest sample is at the take-over: no room for a fade
    fadeBegin = std::max (fadeBegin, loudest + 1);

    // The tail brings each band the energy the fade takes from the image field, so the
    // band's energy over the seam is the image field's: equal power, sin^2 of the fade.
    const std::size_t span = fadeEnd - fadeBegin;
    std::vector<double> weights (span);
    for (std::size_t i = 0; i < span; ++i)
    {
        const double angle = 0.5 * kPi * (static_cast<double> (i) + 0.5) / static_cast<double> (span);
        weights[i] = std::sin (angle) * std::sin (angle);
    }
    double energy[kLanes];
    imageEnergy (rendered, filters, measureEnd, fadeBegin, weights, energy);

    // The envelope is set at the middle of the fade, from the decay the tail has over the weights.
    const double middle = 0.5 * static_cast<double> (fadeBegin + fadeEnd);
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        double shape = 0.0; // the tail's weighted energy per unit of energy at the middle
        const double energyDecay = decayPerSample[b] * decayPerSample[b];
        double relative = std::pow (decayPerSample[b], 2.0 * (static_cast<double> (fadeBegin) - middle));
        for (std::size_t i = 0; i < span; ++i, relative *= energyDecay)
            shape += weights[i] * relative;
        const double level = shape > 0.0 ? energy[b] / shape : 0.0;
        noiseAtFade[b] = level > 0.0 && measuredNoisePower[b] > 0.0 ? std::sqrt (level / measuredNoisePower[b]) : 0.0;
        matched = matched || noiseAtFade[b] > 0.0;
    }
}

double LateTail::mixInto (std::vector<double>& response) const
{
    if (! matched || response.size() != length)
        return 0.0;

    const std::size_t fade = fadeEnd - fadeBegin;
    MixPlan plan;
    plan.settling = settling;
    plan.fadeBegin = fadeBegin;
    plan.fadeEnd = fadeEnd;
    plan.seed = seed;
    const double middle = static_cast<double> (fadeBegin) + 0.5 * static_cast<double> (fade);
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        plan.decay[b] = decayPerSample[b];
        plan.envelope[b] = kUniformToUnitVariance * noiseAtFade[b] * unitGain (filters[b])
                           * std::pow (decayPerSample[b], static_cast<double> (fadeBegin) - middle);
    }
    return mixTail (filters, plan, response);
}
} // namespace brevalo::detail
