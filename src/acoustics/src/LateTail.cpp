#include "LateTail.h"
#include "SectionLanes.h"
#include "FilteredTailNoise.h"
#include "SingleLanes.h"
#include "TailSpectrum.h"
#include "TailFilters.h"
#include "ThirdOctaveBank.h"
#include "brevalo/Materials.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brevalo::detail
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kFadeSeconds = 0.05;     // long against the image field's arrivals, short against any decay
constexpr double kCeilingFadeShare = 0.1; // of a response cut by the length ceiling: its last tenth fades out
constexpr std::size_t kThirds = ThirdOctaveBank::kThirds;

/** The octave bands' five tail-filter sections in cascade, every band side by side: what
    the image field is measured through. */
struct TailLanes
{
    SectionLanes s0, s1, s2, s3, s4;

    explicit TailLanes (const TailBands::Sections& f)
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
    Lanes envelope[kThirds];  // gain per third at fadeBegin, the tail's level included
    Lanes decay[kThirds];     // its ratio from one sample to the next
    std::size_t fadeOutBegin; // the response's length when it ends without a fade
    std::uint32_t seed;
};

/** The tail's eight bands summed, pairwise in a fixed order: shorter than a running sum,
    and as reproducible. */
BREVALO_ALWAYS_INLINE double sumOfBands (Lanes y)
{
    static_assert (kLanes == 8, "the sum adds eight lanes");
    return ((y[0] + y[1]) + (y[2] + y[3])) + ((y[4] + y[5]) + (y[6] + y[7]));
}

/** Mixes the kept noise under the thirds' envelopes. The envelopes run in double precision
    from block to block and in single precision within a block: multiplied on sample by
    sample over seconds, single precision would gather its rounding into a level error. */
BREVALO_LANE_CLONES double mixTail (FilteredTailNoise& noise, const MixPlan& plan, const std::vector<double>& kept,
                                    std::vector<double>& response)
{
    static_assert (kThirds == 3, "the loops below run three thirds");
    constexpr std::size_t kBlock = FilteredTailNoise::kBlock;
    constexpr std::size_t kStride = FilteredTailNoise::kValuesPerSample;
    double* out = response.data();
    const std::size_t length = response.size();
    const std::size_t fadeOut = std::clamp (plan.fadeOutBegin, plan.fadeEnd, length);

    Lanes envelope[kThirds], blockDecay[kThirds];
    SingleLanes decay[kThirds];
    for (std::size_t j = 0; j < kThirds; ++j)
    {
        envelope[j] = plan.envelope[j];
        decay[j] = toSingle (plan.decay[j]);
        for (std::size_t b = 0; b < kLanes; ++b)
            blockDecay[j][b] = std::pow (plan.decay[j][b], static_cast<double> (kBlock));
    }

    FadeWalk fades (plan.bandBegin, plan.bandEnd, plan.fadeBegin);
    // Half a cosine down to zero over the fade-out, its angle turned a sample at a time.
    const double step = fadeOut < length ? kPi / static_cast<double> (length - fadeOut) : 0.0;
    const double c1 = std::cos (step), s1 = std::sin (step);
    double c = 1.0, s = 0.0;

    Lanes summed[kBlock];
    for (std::size_t first = 0; plan.fadeBegin + first < length; first += kBlock)
    {
        const std::size_t start = plan.fadeBegin + first;
        const std::size_t count = std::min (kBlock, length - start);
        const float* block = noise.block (first, count);
        SingleLanes e0 = toSingle (envelope[0]), e1 = toSingle (envelope[1]), e2 = toSingle (envelope[2]);
        for (std::size_t k = 0; k < count; ++k, block += kStride)
        {
            SingleLanes below, at, above;
            std::memcpy (&below, block, sizeof below);
            std::memcpy (&at, block + kLanes, sizeof at);
            std::memcpy (&above, block + 2 * kLanes, sizeof above);
            summed[k] = toDouble ((below * e0 + at * e1) + above * e2);
            e0 = e0 * decay[0];
            e1 = e1 * decay[1];
            e2 = e2 * decay[2];
        }
        for (std::size_t j = 0; j < kThirds; ++j)
            envelope[j] = envelope[j] * blockDecay[j];

        // Across the fades each band comes in under its own share; then the tail alone, and
        // the fade-out of a response the ceiling cut.
        for (std::size_t k = 0; k < count; ++k)
        {
            const std::size_t n = start + k;
            if (n < plan.fadeEnd)
            {
                Lanes image, tail;
                fades.next (image, tail);
                out[n] = kept[n - plan.fadeBegin] + sumOfBands (summed[k] * tail);
            }
            else if (n < fadeOut)
            {
                out[n] = sumOfBands (summed[k]);
            }
            else
            {
                out[n] = sumOfBands (summed[k]) * (0.5 + 0.5 * c);
                const double turned = c * c1 - s * s1;
                s = s * c1 + c * s1;
                c = turned;
            }
        }
    }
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
      length (responseLength),
      fadeOutBegin (responseLength),
      sampleRate (room.sampleRate)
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

    const auto& designed = TailFilters::forRoom (fs, decayTime);
    filters = designed.octaves();
    const auto settling = designed.settlingSamples();
    measuredNoisePower = designed.measuredNoisePower();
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

void LateTail::fadeOutAtTheEnd()
{
    fadeOutBegin = length - static_cast<std::size_t> (kCeilingFadeShare * static_cast<double> (length));
}

double LateTail::mixInto (std::vector<double>& response, double level) const
{
    const auto& kept = scratch.kept;
    if (! matched || response.size() != length || kept.size() != fadeEnd - fadeBegin)
        return 0.0;

    // Every octave's level at the first fade's start, where the thirds' envelopes begin:
    // an octave was measured in the middle of its own fade, and octaves are only
    // compared at one instant.
    std::array<double, kLanes> densityAtStart {};
    for (std::size_t b = 0; b < kLanes; ++b)
    {
        const double middle = 0.5 * static_cast<double> (bandBegin[b] + bandEnd[b]);
        densityAtStart[b] = noiseAtFade[b] * std::pow (decayPerSample[b], static_cast<double> (fadeBegin) - middle);
    }
    const auto& designed = TailFilters::forRoom (sampleRate, decayTime);
    const auto& bank = designed.thirds();
    const TailSpectrum spectrum (bank, densityAtStart, designed.densityShares(), decayTime, sampleRate,
                                 static_cast<double> (length - fadeBegin) / sampleRate);

    MixPlan plan;
    plan.fadeBegin = fadeBegin;
    plan.fadeEnd = fadeEnd;
    plan.bandBegin = bandBegin;
    plan.bandEnd = bandEnd;
    plan.fadeOutBegin = fadeOutBegin;
    plan.seed = seed;
    for (std::size_t j = 0; j < kThirds; ++j)
        for (std::size_t b = 0; b < kLanes; ++b)
        {
            plan.decay[j][b] = spectrum.decayPerSample (j, b);
            plan.envelope[j][b] =
                level * kUniformToUnitVariance * spectrum.amplitude (j, b) * unitGain (bank.group (j)[b]);
        }
    scratch.tailNoise.prepare (designed, seed, length - fadeBegin);
    return mixTail (scratch.tailNoise, plan, kept, response);
}
} // namespace brevalo::detail
