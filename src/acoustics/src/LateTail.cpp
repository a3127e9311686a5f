#include "LateTail.h"
#include "SectionLanes.h"
#include "brevalo/Materials.h"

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

/** Puts the noise filters straight into a state such as white noise leaves them in once
    settled, instead of running them on noise for as long as they ring (at 63 Hz, more
    than half a second). The settled state is Gaussian, its covariance P the solution of
    P = A P A' + v B B' for the cascade's state-space form (A, B) and the noise's variance v;
    it is summed by doubling, P += M P M' with M = A^(2^k), until M has died away. The state
    is then L g, with P = L L' and g independent draws of unit variance from `noise`. */
BREVALO_ALWAYS_INLINE void startSettled (UnitTailLanes& cascade, NoiseLanes& noise)
{
    constexpr std::size_t kStates = 2 * TailBands::kSections;
    UnitSectionLanes* const sections[] = { &cascade.s0, &cascade.s1, &cascade.s2, &cascade.s3, &cascade.s4 };

    // States (z1, z2) of each section in turn. A unit section's input is the noise plus the
    // z1 of every section before it: y = u + z1, z1' = (b1 - a1) u - a1 z1 + z2,
    // z2' = (b2 - a2) u - a2 z1.
    Lanes a[kStates][kStates] {}, b[kStates] {};
    for (std::size_t i = 0; i < TailBands::kSections; ++i)
    {
        const auto& s = *sections[i];
        const Lanes gain1 = s.b1 - s.a1, gain2 = s.b2 - s.a2;
        for (std::size_t j = 0; j < i; ++j)
        {
            a[2 * i][2 * j] = gain1;
            a[2 * i + 1][2 * j] = gain2;
        }
        a[2 * i][2 * i] = -s.a1;
        a[2 * i][2 * i + 1] = splat (1.0);
        a[2 * i + 1][2 * i] = -s.a2;
        b[2 * i] = gain1;
        b[2 * i + 1] = gain2;
    }

    constexpr double kNoiseVariance = 1.0 / 12.0; // uniform on [-1/2, 1/2)
    Lanes p[kStates][kStates], m[kStates][kStates], t[kStates][kStates];
    for (std::size_t r = 0; r < kStates; ++r)
        for (std::size_t c = 0; c < kStates; ++c)
        {
            p[r][c] = b[r] * b[c] * kNoiseVariance;
            m[r][c] = a[r][c];
        }
    const auto product = [] (const Lanes (&x)[kStates][kStates], const Lanes (&y)[kStates][kStates], bool transposeY,
                             Lanes (&out)[kStates][kStates])
    {
        for (std::size_t r = 0; r < kStates; ++r)
            for (std::size_t c = 0; c < kStates; ++c)
            {
                Lanes sum {};
                for (std::size_t k = 0; k < kStates; ++k)
                    sum = sum + x[r][k] * (transposeY ? y[c][k] : y[k][c]);
                out[r][c] = sum;
            }
    };
    // A pole of radius r needs 2^k steps with r^(2^k) negligible: some 17 doublings at 63 Hz.
    for (int doubling = 0; doubling < 40; ++doubling)
    {
        Lanes mp[kStates][kStates];
        product (m, p, false, mp);
        product (mp, m, true, t);
        Lanes largest {};
        for (std::size_t r = 0; r < kStates; ++r)
            for (std::size_t c = 0; c < kStates; ++c)
            {
                p[r][c] = p[r][c] + t[r][c];
                largest = larger (magnitude (t[r][c]), largest);
            }
        Lanes reach {};
        for (std::size_t r = 0; r < kStates; ++r)
            reach = larger (magnitude (p[r][r]), reach);
        bool settled = true;
        for (std::size_t lane = 0; lane < kLanes; ++lane)
            settled = settled && ! (largest[lane] > 1e-15 * reach[lane]);
        if (settled)
            break;
        product (m, m, false, t);
        std::memcpy (&m, &t, sizeof m);
    }

    // Cholesky, lane by lane; a pivot that rounding leaves at or below zero is a direction
    // the noise does not reach, and stays at zero.
    Lanes l[kStates][kStates] {};
    for (std::size_t lane = 0; lane < kLanes; ++lane)
        for (std::size_t c = 0; c < kStates; ++c)
        {
            double pivot = p[c][c][lane];
            for (std::size_t k = 0; k < c; ++k)
                pivot -= l[c][k][lane] * l[c][k][lane];
            if (! (pivot > 1e-14 * p[c][c][lane]))
                continue;
            const double root = std::sqrt (pivot);
            l[c][c][lane] = root;
            for (std::size_t r = c + 1; r < kStates; ++r)
            {
                double v = p[r][c][lane];
                for (std::size_t k = 0; k < c; ++k)
                    v -= l[r][k][lane] * l[c][k][lane];
                l[r][c][lane] = v / root;
            }
        }

    // Unit-variance draws: sums of twelve uniforms, close enough to Gaussian for a start.
    Lanes g[kStates];
    for (auto& draw : g)
    {
        Lanes sum {};
        for (int k = 0; k < 12; ++k)
            sum = sum + noise.next();
        draw = sum;
    }
    for (std::size_t i = 0; i < TailBands::kSections; ++i)
    {
        Lanes z1 {}, z2 {};
        for (std::size_t k = 0; k <= 2 * i + 1; ++k)
        {
            z1 = z1 + l[2 * i][k] * g[k];
            z2 = z2 + l[2 * i + 1][k] * g[k];
        }
        sections[i]->z1 = z1;
        sections[i]->z2 = z2;
    }
}

/** The gain UnitTailLanes leaves out, per band: the product of the sections' b0. */
double unitGain (const std::array<Biquad, TailBands::kSections>& sections)
{
    double gain = 1.0;
    for (const auto& s : sections)
        gain *= s.b0;
    return gain;
}
static_assert (TailBands::kSections == 5, "TailLanes runs five sections");

/** signal[0, length) through every band's tail filter run forwards and then backwards:
    without a delay, so each band holds at every sample what the signal has there, not
    what a causal filter still rings of the louder arrivals before it (at 63 Hz that lag
    is tens of milliseconds, as long as a small room's whole fade). On return sample n
    (from <= n < length) of band b is in bands[(n - from) * kLanes + b]. */
BREVALO_LANE_CLONES void zeroPhaseBands (const double* signal, std::size_t from, std::size_t length,
                                         const TailBands::Sections& filters, std::vector<double>& bands)
{
    // The forward pass's output is kept whole (64 bytes a sample, some megabyte in all) and
    // the backward pass runs over it in place.
    bands.resize ((length - from) * kLanes);
    double* out = bands.data();
    TailLanes forward (filters);
    for (std::size_t n = 0; n < from; ++n)
        forward.process (splat (signal[n]));
    for (std::size_t n = from; n < length; ++n)
    {
        const Lanes y = forward.process (splat (signal[n]));
        std::memcpy (out + (n - from) * kLanes, &y, sizeof y);
    }
    TailLanes backward (filters);
    for (std::size_t n = length; n-- > from;)
    {
        Lanes x;
        std::memcpy (&x, out + (n - from) * kLanes, sizeof x);
        const Lanes y = backward.process (x);
        std::memcpy (out + (n - from) * kLanes, &y, sizeof y);
    }
}

/** Each band's share of the image field and of the tail, a sample at a time: 1 and 0
    before its fade, cos and sin of a quarter turn across it (equal power: the image field
    and the tail are uncorrelated, so cos^2 + sin^2 = 1 keeps the energy of the sum), 0
    and 1 after it. The turn goes by rotation, a sample at a time. */
class FadeWalk
{
public:
    FadeWalk (const std::array<std::size_t, kLanes>& fadeBegins, const std::array<std::size_t, kLanes>& fadeEnds,
              std::size_t first)
        : begin (fadeBegins),
          end (fadeEnds),
          n (first)
    {
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            const double step = 0.5 * kPi / static_cast<double> (end[b] - begin[b]);
            c[b] = std::cos (0.5 * step);
            s[b] = std::sin (0.5 * step);
            c1[b] = std::cos (step);
            s1[b] = std::sin (step);
        }
    }

    /** The shares at the current sample; then on to the next. */
    BREVALO_ALWAYS_INLINE void next (Lanes& image, Lanes& tail)
    {
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            if (n < begin[b])
            {
                image[b] = 1.0;
                tail[b] = 0.0;
            }
            else if (n >= end[b])
            {
                image[b] = 0.0;
                tail[b] = 1.0;
            }
            else
            {
                image[b] = c[b];
                tail[b] = s[b];
                const double turned = c[b] * c1[b] - s[b] * s1[b];
                s[b] = s[b] * c1[b] + c[b] * s1[b];
                c[b] = turned;
            }
        }
        ++n;
    }

private:
    std::array<std::size_t, kLanes> begin, end;
    std::size_t n;
    double c[kLanes], s[kLanes], c1[kLanes], s1[kLanes];
};

struct MixPlan
{
    std::size_t fadeBegin, fadeEnd; // the first fade's start, the last one's end
    std::array<std::size_t, kLanes> bandBegin, bandEnd;
    Lanes envelope; // gain per band at fadeBegin, the tail's level included
    Lanes decay;    // its ratio from one sample to the next
    std::uint32_t seed;
};

BREVALO_LANE_CLONES double mixTail (const TailBands::Sections& filters, const MixPlan& plan,
                                    const std::vector<double>& kept, std::vector<double>& response)
{
    UnitTailLanes bands (filters);
    NoiseLanes noise (plan.seed);
    Lanes envelope = plan.envelope;
    double* out = response.data();
    const std::size_t length = response.size();

    // The filters start settled, so the tail enters at its level; the decay is applied
    // after them, so it is exact to the sample whatever they ring.
    startSettled (bands, noise);

    const auto next = [&]
    {
        const Lanes y = bands.process (noise.next()) * envelope;
        envelope = envelope * plan.decay;
        return y;
    };
    // Pairwise, in a fixed order: shorter than a running sum, and as reproducible.
    const auto sum = [] (Lanes y) { return ((y[0] + y[1]) + (y[2] + y[3])) + ((y[4] + y[5]) + (y[6] + y[7])); };
    static_assert (kLanes == 8, "the sum above adds eight lanes");

    FadeWalk fades (plan.bandBegin, plan.bandEnd, plan.fadeBegin);
    for (std::size_t n = plan.fadeBegin; n < plan.fadeEnd; ++n)
    {
        Lanes image, tail;
        fades.next (image, tail);
        out[n] = kept[n - plan.fadeBegin] + sum (next() * tail);
    }
    for (std::size_t n = plan.fadeEnd; n < length; ++n)
        out[n] = sum (next());
    // In a pass of its own: a running peak in the loop above would chain every sample.
    return largestMagnitude (out + plan.fadeBegin, length - plan.fadeBegin);
}
} // namespace

LateTail::LateTail (const Room& room, int maxOrder, const BandRenderSetup& renderSetup,
                    const std::array<double, kLanes>& meanAbsorption, std::uint32_t noiseSeed,
                    std::size_t responseLength, BuildScratch& buffers)
    : setup (renderSetup),
      scratch (buffers),
      seed (noiseSeed),
      length (responseLength)
{
    const double fs = room.sampleRate;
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
    const auto takeover = static_cast<std::size_t> (end);
    const auto lastDirect = static_cast<std::size_t> (std::ceil (direct)) + 1;
    const auto fade = std::min (static_cast<std::size_t> (std::lround (kFadeSeconds * fs)),
                                takeover > lastDirect ? (takeover - lastDirect) / 2 : 0);
    if (fade == 0)
        return;

    // A band's energy is only defined over some periods of its bandwidth: where the fade
    // is shorter than two (a low octave in a small, damped room, 45 ms at 63 Hz), that
    // band fades out over two instead, keeping its image field (its modes) the longer,
    // but not past the radius where the image field is whole.
    const auto lastWhole = static_cast<std::size_t> (std::min (covered, static_cast<double> (length - 1)));
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const auto resolved = static_cast<std::size_t> (std::ceil (2.0 / (0.7 * kOctaveBands[b]) * fs));
        bandBegin[b] = takeover - fade;
        bandEnd[b] = std::max (takeover, std::min (bandBegin[b] + resolved, lastWhole));
    }
    fadeBegin = takeover - fade;
    fadeEnd = *std::max_element (bandEnd.begin(), bandEnd.end());

    const TailBands bands (decayTime, fs);
    filters = bands.sections();
    const auto settling = bands.settlingSamples();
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
    // early reflection can come after the direct sound, so the fades start after it.
    const std::size_t firstEnd = *std::min_element (bandEnd.begin(), bandEnd.end());
    std::size_t loudest = 0;
    for (std::size_t n = 0; n < firstEnd; ++n)
        loudest = std::abs (rendered[n]) > std::abs (rendered[loudest]) ? n : loudest;
    if (loudest + 2 >= firstEnd)
        return; // the loudest sample is at a take-over: no room for a fade
    for (auto& begin : bandBegin)
        begin = std::max (begin, loudest + 1);
    fadeBegin = *std::min_element (bandBegin.begin(), bandBegin.end());

    // Each band of the image field fades out through the tail's own filters (run both
    // ways, so in step with the field), and what no band holds (where the bands meet)
    // with the last band to go: before the first fade the field is untouched, after the
    // last nothing of it is left. Over its fade each band gets from the tail the energy
    // its fade takes from the image field there, as its filters measure it.
    zeroPhaseBands (rendered.data(), fadeBegin, measureEnd, filters, scratch.tailBands);
    const auto& bands = scratch.tailBands;
    auto& kept = scratch.kept;
    const auto lastBand =
        static_cast<std::size_t> (std::max_element (bandEnd.begin(), bandEnd.end()) - bandEnd.begin());
    kept.assign (fadeEnd - fadeBegin, 0.0);
    Lanes taken {}, shape {}; // shape: the tail's energy per unit of energy at the middle of its fade
    Lanes relative, energyDecay;
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const double middle = 0.5 * static_cast<double> (bandBegin[b] + bandEnd[b]);
        relative[b] = std::pow (decayPerSample[b], 2.0 * (static_cast<double> (fadeBegin) - middle));
        energyDecay[b] = decayPerSample[b] * decayPerSample[b];
    }
    FadeWalk fades (bandBegin, bandEnd, fadeBegin);
    for (std::size_t n = fadeBegin; n < fadeEnd; ++n)
    {
        Lanes field, image, tail;
        std::memcpy (&field, bands.data() + (n - fadeBegin) * kLanes, sizeof field);
        fades.next (image, tail);
        const Lanes faded = field * image;
        double rest = rendered[n], keptBands = 0.0;
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            rest -= field[b];
            keptBands += faded[b];
        }
        kept[n - fadeBegin] = keptBands + rest * image[lastBand];
        for (std::size_t b = 0; b < kLanes; ++b)
            if (n >= bandBegin[b] && n < bandEnd[b]) // each band over its own fade
            {
                taken[b] += field[b] * field[b] - faded[b] * faded[b];
                shape[b] += tail[b] * tail[b] * relative[b];
            }
        relative = relative * energyDecay;
    }
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const double level = shape[b] > 0.0 && taken[b] > 0.0 ? taken[b] / shape[b] : 0.0;
        noiseAtFade[b] = level > 0.0 && measuredNoisePower[b] > 0.0 ? std::sqrt (level / measuredNoisePower[b]) : 0.0;
        matched = matched || noiseAtFade[b] > 0.0;
    }
}

double LateTail::mixInto (std::vector<double>& response, double level) const
{
    const auto& kept = scratch.kept;
    if (! matched || response.size() != length || kept.size() != fadeEnd - fadeBegin)
        return 0.0;

    MixPlan plan;
    plan.fadeBegin = fadeBegin;
    plan.fadeEnd = fadeEnd;
    plan.bandBegin = bandBegin;
    plan.bandEnd = bandEnd;
    plan.seed = seed;
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const double middle = 0.5 * static_cast<double> (bandBegin[b] + bandEnd[b]);
        plan.decay[b] = decayPerSample[b];
        plan.envelope[b] = level * kUniformToUnitVariance * noiseAtFade[b] * unitGain (filters[b])
                           * std::pow (decayPerSample[b], static_cast<double> (fadeBegin) - middle);
    }
    return mixTail (filters, plan, kept, response);
}
} // namespace brevalo::detail
