/*
 * Turns an engine's mono room response into two ear signals through one HRTF set. The constructor
 * analyses the set once into a DiffuseField and derives the late filters from it. render passes
 * each image-source reflection through the set's responses for its head-relative direction and
 * equalises that early part. It builds the late ears from the mono response and a second
 * uncorrelated realisation, then joins both in EarlyLateBlend; directSound trims and equalises the
 * dry path the same way.
 */
#include "BinauralHead.h"
#include "EarlyField.h"
#include "EarlyImageSources.h"
#include "EarlyLateBlend.h"
#include "Fft.h"
#include "HeadFrame.h"

#include <algorithm>
#include <cmath>

namespace nuvarel
{
namespace
{
// The larger of 40 ms and twice the set's response length, rounded up to a power of two, with 48
// kHz assumed for an invalid set: at 48 kHz with 512 taps, max(1920, 1024) gives 2048.
std::size_t analysisSize (const HrtfSet& set)
{
    // At least 40 ms (the late filters' length) and twice the set's responses.
    const double rate = set.valid() ? set.sampleRate() : 48000.0;
    return Fft::powerOfTwoAtLeast (std::max<std::size_t> (static_cast<std::size_t> (0.04 * rate),
                                                          2 * static_cast<std::size_t> (std::max (set.length(), 1))));
}

// Convolution cut to `length` outputs: input samples and products that would land past the end are
// dropped, and zero input samples are skipped.
std::vector<double> convolved (const std::vector<double>& x, const std::vector<double>& h, std::size_t length)
{
    std::vector<double> y (length, 0.0);
    for (std::size_t n = 0; n < std::min (x.size(), length); ++n)
    {
        if (x[n] == 0.0)
            continue;
        const std::size_t span = std::min (h.size(), length - n);
        for (std::size_t k = 0; k < span; ++k)
            y[n + k] += x[n] * h[k];
    }
    return y;
}
} // namespace

// Members initialise in declaration order: `diffuse` reads `set` after the move and `late` reads
// `diffuse`, so the header must keep that order.
BinauralHead::BinauralHead (HrtfSet hrtfSet)
    : set (std::move (hrtfSet)),
      diffuse (set, analysisSize (set)),
      late (DiffuseLateField::binaural (diffuse))
{
}

std::vector<std::vector<double>> BinauralHead::directSound (double dx, double dy, double dz, double yawDegrees,
                                                            std::size_t taps)
{
    const int lead = diffuse.leadIn();
    const auto equalised = [&] (double x, double y, double z)
    {
        const auto ears = set.responsesTowards (x, y, z);
        std::vector<std::vector<double>> pair;
        for (const auto* ear : { &ears.left, &ears.right })
        {
            std::vector<double> from (
                ear->begin() + std::min<std::ptrdiff_t> (lead, static_cast<std::ptrdiff_t> (ear->size())), ear->end());
            pair.push_back (convolved (from, diffuse.equaliser(), taps));
        }
        return pair;
    };
    const auto energy = [] (const std::vector<std::vector<double>>& pair)
    {
        double sum = 0.0;
        for (const auto& ear : pair)
            for (const auto v : ear)
                sum += v * v;
        return 0.5 * sum;
    };
    // The reference is straight ahead in the head frame, before any yaw, so the scale is the same
    // however the head is turned.
    const double ahead = energy (equalised (1.0, 0.0, 0.0));
    double x, y, z;
    HeadFrame (yawDegrees).toHead (dx, dy, dz, x, y, z);
    auto pair = equalised (x, y, z);
    // A silent frontal response gives zero scale, so the result is silent rather than a division
    // by zero.
    const double scale = ahead > 0.0 ? 1.0 / std::sqrt (ahead) : 0.0;
    for (auto& ear : pair)
        for (auto& v : ear)
            v *= scale;
    return pair;
}

std::vector<std::vector<double>> BinauralHead::renderEarly (const brevalo::Engine& engine, int maxOrder,
                                                            double yawDegrees, std::size_t length, bool equalise)
{
    const auto reflections = earlyImageSources (engine.room, maxOrder, length);
    const HeadFrame head (yawDegrees);
    const int lead = diffuse.leadIn();
    const int taps = std::max (set.length() - lead, 1);
    auto early = EarlyField::render (engine, reflections, length, 2, taps,
                                     [&] (const DirectedReflection& r, std::vector<std::vector<float>>& kernels)
                                     {
                                         double x, y, z;
                                         head.toHead (r.dx, r.dy, r.dz, x, y, z);
                                         const auto ears = set.responsesTowards (x, y, z);
                                         // Dropping the same `lead` samples from every reflection
                                         // moves all of them equally earlier, so their relative
                                         // timing is kept.
                                         std::copy (ears.left.begin() + lead, ears.left.end(), kernels[0].begin());
                                         std::copy (ears.right.begin() + lead, ears.right.end(), kernels[1].begin());
                                     });
    if (equalise)
        for (auto& ear : early)
            ear = convolved (ear, diffuse.equaliser(), length);
    return early;
}

std::vector<std::vector<double>> BinauralHead::render (const brevalo::Engine& engine, int maxOrder, double yawDegrees,
                                                       const brevalo::Engine* otherTail)
{
    const EarlyLateBlend blend (engine);
    const auto early = renderEarly (engine, maxOrder, yawDegrees, blend.earlyEnd(), true);
    const auto& mono = engine.ir;

    // The second realisation: the other seed's tail where the tail is alone (their
    // difference over the square root of two: the tail part of each, uncorrelated, at one
    // tail's power), the random-phase copy before, crossing over while the tail fades in.
    const bool twoTails = otherTail != nullptr && otherTail->ir.size() == mono.size() && engine.tailTakeover > 0
                          && otherTail->tailTakeover == engine.tailTakeover;
    // The random-phase copy starts at the blend's fade start; it stops at the takeover when the
    // other tail is usable (same length, same positive takeover), and otherwise runs to the end.
    auto other = late.decorrelated (mono, blend.fadeStart(), twoTails ? engine.tailTakeover : mono.size());
    if (twoTails)
    {
        const auto begin = engine.tailFadeStart, end = engine.tailTakeover;
        for (std::size_t n = begin; n < mono.size(); ++n)
        {
            // Linear from tailFadeStart to tailTakeover, then 1; testing n >= end first avoids
            // dividing by zero when the two are equal. The square roots make the crossfade
            // equal-power: halfway, each term gets 0.707.
            const double share = n >= end ? 1.0 : static_cast<double> (n - begin) / static_cast<double> (end - begin);
            // For tails of power P each, their difference has power 2P; scaling by 0.707 brings it
            // back to P.
            const double tails = (otherTail->ir[n] - mono[n]) * (1.0 / std::sqrt (2.0));
            other[n] = std::sqrt (1.0 - share) * other[n] + std::sqrt (share) * tails;
        }
    }
    return blend.mix (early, late.ears (mono, other, blend.fadeStart()));
}
} // namespace nuvarel
