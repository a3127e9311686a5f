#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "nuvarel/CrossfadeLaw.h"

namespace nuvarel::test
{
namespace
{
/** Output samples whose direct reference is affordable: every one for short cases, else a
    spread sample of them plus the start and the end. */
std::vector<std::size_t> checkedSamples (std::size_t length, std::size_t taps)
{
    std::vector<std::size_t> indices;
    const std::size_t stride = std::max<std::size_t> (1, length * taps / 40'000'000);
    for (std::size_t n = 0; n < length; ++n)
        if (stride == 1 || n < 2000 || n + 500 >= length || n % stride == 0)
            indices.push_back (n);
    return indices;
}

/** Largest |actual - expected| relative to the largest |expected| over `indices`. */
double relativeError (const std::vector<float>& actual, const std::vector<double>& expected,
                      const std::vector<std::size_t>& indices)
{
    double peak = 0.0, error = 0.0;
    for (std::size_t i = 0; i < indices.size(); ++i)
    {
        peak = std::max (peak, std::abs (expected[i]));
        error = std::max (error, std::abs (static_cast<double> (actual[indices[i]]) - expected[i]));
    }
    return peak > 0.0 ? error / peak : error;
}

std::vector<double> reference (const std::vector<float>& x, const std::vector<float>& h,
                               const std::vector<std::size_t>& at)
{
    std::vector<double> y;
    for (auto n : at)
        y.push_back (directSample (x, h, n));
    return y;
}

constexpr double minus120dB = 1.0e-6;

std::vector<int> randomBlockSizes (std::uint32_t seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> size (1, 1500);
    std::vector<int> sizes (97);
    for (auto& s : sizes)
        s = size (random);
    return sizes;
}

class AnyLength : public ::testing::TestWithParam<int>
{
};

// Against a direct double-precision convolution, and bit for bit the same whatever the
// host's block sizes: the engine's schedule follows its own sample count.
TEST_P (AnyLength, MatchesDirectConvolutionForEveryBlockSequence)
{
    const auto length = static_cast<std::size_t> (GetParam());
    const auto h = decayingResponse (length, 11);
    const auto x = noise (length + std::max<std::size_t> (3000, length / 20), 12);
    const auto at = checkedSamples (x.size(), length);
    const auto expected = reference (x, h, at);

    const std::vector<std::vector<int>> sequences { { 1 }, { 7 }, { 64 }, { 441 }, { 1024 }, randomBlockSizes (13) };
    std::vector<float> first;
    for (const auto& blocks : sequences)
    {
        ConvolutionEngine engine;
        engine.prepare ({ static_cast<int> (length), 1, 1 });
        engine.publish (prepared (engine, { h }));
        const auto y = runBlocks (engine, { x }, blocks).front();

        EXPECT_LT (relativeError (y, expected, at), minus120dB) << "first block size " << blocks.front();
        if (first.empty())
        {
            first = y;
            continue;
        }
        EXPECT_EQ (0, std::memcmp (first.data(), y.data(), sizeof (float) * y.size()))
            << "first block size " << blocks.front();
    }
}

INSTANTIATE_TEST_SUITE_P (ResponseLengths, AnyLength,
                          ::testing::Values (1, 2, 63, 64, 65, 1000, 4097, 50'000, 200'000));

struct Routing
{
    int inputs, outputs, responseChannels;
    bool inPlace;
};

class Routings : public ::testing::TestWithParam<Routing>
{
};

// Output o hears input (o mod inputs) through response channel (o mod channels), also
// when the host hands the same buffers in and out, and in a layout longer than the response.
TEST_P (Routings, EachOutputHearsItsInputThroughItsResponseChannel)
{
    const auto routing = GetParam();
    std::vector<std::vector<float>> h, x;
    for (int c = 0; c < routing.responseChannels; ++c)
        h.push_back (decayingResponse (9000, 20 + static_cast<std::uint32_t> (c)));
    for (int i = 0; i < routing.inputs; ++i)
        x.push_back (noise (12000, 30 + static_cast<std::uint32_t> (i)));

    ConvolutionEngine engine;
    engine.prepare ({ 40'000, routing.inputs, routing.outputs });
    engine.publish (prepared (engine, h));

    std::vector<std::vector<float>> y;
    if (routing.inPlace)
    {
        auto buffers = x; // as many as outputs here
        std::vector<float*> channels;
        for (auto& b : buffers)
            channels.push_back (b.data());
        for (std::size_t done = 0; done < 12000; done += 300)
        {
            std::vector<float*> at;
            for (auto* c : channels)
                at.push_back (c + done);
            engine.process (at.data(), at.data(), 300);
        }
        y = buffers;
    }
    else
    {
        y = runBlocks (engine, x, { 300 });
    }

    const auto at = checkedSamples (12000, 1);
    for (int o = 0; o < routing.outputs; ++o)
    {
        const auto expected = reference (x[static_cast<std::size_t> (o % routing.inputs)],
                                         h[static_cast<std::size_t> (o % routing.responseChannels)], at);
        EXPECT_LT (relativeError (y[static_cast<std::size_t> (o)], expected, at), minus120dB) << "output " << o;
    }
}

INSTANTIATE_TEST_SUITE_P (ChannelLayouts, Routings,
                          ::testing::Values (Routing { 1, 1, 1, false }, Routing { 2, 2, 1, false },
                                             Routing { 1, 2, 2, false }, Routing { 2, 2, 2, false },
                                             Routing { 2, 2, 1, true }));

// A microphone pair's two channels run side by side where their partitions line up; where
// one channel has dropped a silent partition the other keeps (the same count of partitions
// at other places, or fewer), each must still hear the inputs' mean through its own response.
TEST (ConvolutionEngine, PairChannelsSilentInDifferentPartitionsEachHearTheirOwn)
{
    struct Silences
    {
        std::size_t leftFrom, leftTo, rightFrom, rightTo;
    };
    // With the default layout for 40 000 samples the largest level's partitions are
    // [4096 i, 4096 (i + 1)), i >= 2; the first of them is finished with its block, apart
    // from the others.
    for (const auto silences : { Silences { 12288, 16384, 16384, 20480 }, Silences { 8192, 16384, 24576, 40000 } })
    {
        auto left = decayingResponse (40'000, 40);
        auto right = decayingResponse (40'000, 41);
        std::fill (left.begin() + static_cast<std::ptrdiff_t> (silences.leftFrom),
                   left.begin() + static_cast<std::ptrdiff_t> (silences.leftTo), 0.0f);
        std::fill (right.begin() + static_cast<std::ptrdiff_t> (silences.rightFrom),
                   right.begin() + static_cast<std::ptrdiff_t> (silences.rightTo), 0.0f);
        const std::vector<std::vector<float>> x { noise (50'000, 50), noise (50'000, 51) };
        std::vector<float> mean (x[0].size());
        for (std::size_t n = 0; n < mean.size(); ++n)
            mean[n] = 0.5f * (x[0][n] + x[1][n]);

        ConvolutionEngine engine;
        engine.prepare ({ 40'000, 2, 2 });
        const float* both[] = { left.data(), right.data() };
        engine.publish (
            std::make_unique<PreparedResponse> (engine.layout(), both, 2, 40'000, PreparedResponse::InputMix::mean));
        const auto y = runBlocks (engine, x, { 512 });

        const auto at = checkedSamples (50'000, 40'000);
        EXPECT_LT (relativeError (y[0], reference (mean, left, at), at), minus120dB) << silences.leftFrom;
        EXPECT_LT (relativeError (y[1], reference (mean, right, at), at), minus120dB) << silences.rightFrom;
    }
}

struct Change
{
    int blockSize;
    int changeAt; // a multiple of blockSize: where the new response arrives
    bool fromSilence;
    bool toPair; // stereo: from a plain room to a pair of microphones, both hearing the mean
};

class Changes : public ::testing::TestWithParam<Change>
{
};

/** sum over the response's samples [first, end) of h[k] x[n - k], in double precision. */
double directSegment (const std::vector<float>& x, const std::vector<float>& h, std::size_t n, int first, int end)
{
    double sum = 0.0;
    const auto last = std::min<std::size_t> ({ h.size(), static_cast<std::size_t> (end), n + 1 });
    for (auto k = static_cast<std::size_t> (first); k < last; ++k)
        sum += static_cast<double> (h[k]) * static_cast<double> (x[n - k]);
    return sum;
}

/** The normalised inner product of two responses over [first, end), clamped to [0, 1]. */
float segmentSimilarity (const std::vector<float>& a, const std::vector<float>& b, int first, int end)
{
    double cross = 0.0, ea = 0.0, eb = 0.0;
    for (auto k = static_cast<std::size_t> (first); k < std::min ({ a.size(), b.size(), std::size_t (end) }); ++k)
        cross += static_cast<double> (a[k]) * b[k];
    for (auto k = static_cast<std::size_t> (first); k < std::min (a.size(), std::size_t (end)); ++k)
        ea += static_cast<double> (a[k]) * a[k];
    for (auto k = static_cast<std::size_t> (first); k < std::min (b.size(), std::size_t (end)); ++k)
        eb += static_cast<double> (b[k]) * b[k];
    return ea > 0.0 && eb > 0.0 ? static_cast<float> (std::clamp (cross / std::sqrt (ea * eb), 0.0, 1.0)) : 1.0f;
}

/** The same over both channels of a pair (`b`, `bRight`) against a mono response heard by both. */
float pairSimilarity (const std::vector<float>& a, const std::vector<float>& b, const std::vector<float>& bRight,
                      int first, int end)
{
    double cross = 0.0, ea = 0.0, eb = 0.0;
    for (const auto* right : { &b, &bRight })
        for (auto k = static_cast<std::size_t> (first); k < std::min ({ a.size(), b.size(), std::size_t (end) }); ++k)
        {
            const double va = a[k], vb = (*right)[k];
            cross += va * vb;
            ea += va * va;
            eb += vb * vb;
        }
    return ea > 0.0 && eb > 0.0 ? static_cast<float> (std::clamp (cross / std::sqrt (ea * eb), 0.0, 1.0)) : 1.0f;
}

// A new response applies to the input already heard. Each component of the layout (the head
// and each level) fades on its own from the sample the layout gives for it, with the
// cross-fade law for the two responses' similarity there; before and after, the output is the
// whole past input through the old or the new response. A pair's input mixing belongs to it:
// a hard-left source stays out of the right channel until the pair's first component takes over.
TEST_P (Changes, EachComponentTakesOverThePastInputThroughItsOwnFade)
{
    const auto change = GetParam();
    constexpr int fade = 1024;
    const int channels = change.toPair ? 2 : 1;
    const auto a = decayingResponse (12'000, 41);
    auto b = decayingResponse (16'000, 42);
    for (auto& v : b)
        v *= -0.5f;
    const auto bRight = decayingResponse (16'000, 44);
    std::vector<std::vector<float>> x { noise (static_cast<std::size_t> (change.changeAt + 3 * 4096 + fade + 3000),
                                               43) };
    if (change.toPair)
        x.push_back (std::vector<float> (x.front().size(), 0.0f)); // hard left

    ConvolutionEngine engine;
    engine.prepare ({ 20'000, channels, channels, fade });
    if (! change.fromSilence)
        engine.publish (prepared (engine, { a }));

    std::vector<std::vector<float>> y (static_cast<std::size_t> (channels), std::vector<float> (x.front().size()));
    const auto total = static_cast<int> (x.front().size());
    for (int done = 0; done < total; done += change.blockSize)
    {
        if (done == change.changeAt)
        {
            if (change.toPair)
            {
                const float* both[] = { b.data(), bRight.data() };
                engine.publish (std::make_unique<PreparedResponse> (engine.layout(), both, 2, 16'000,
                                                                    PreparedResponse::InputMix::mean));
            }
            else
            {
                engine.publish (prepared (engine, { b }));
            }
        }
        const int count = std::min (change.blockSize, total - done);
        const float* in[2];
        float* out[2];
        for (int c = 0; c < channels; ++c)
        {
            in[c] = x[static_cast<std::size_t> (c)].data() + done;
            out[c] = y[static_cast<std::size_t> (c)].data() + done;
        }
        engine.process (in, out, count);
        if (done == change.changeAt && change.blockSize < fade)
        {
            EXPECT_TRUE (engine.isCrossfading());
        }
    }
    EXPECT_FALSE (engine.isCrossfading());

    std::vector<float> mean (x.front().size());
    for (std::size_t i = 0; i < mean.size(); ++i)
        mean[i] = change.toPair ? 0.5f * x[0][i] : x[0][i];
    const auto& layout = engine.layout();
    for (int o = 0; o < channels; ++o)
    {
        const auto& oldX = x[static_cast<std::size_t> (o)];
        const auto& newH = o == 0 ? b : bRight;
        std::vector<std::size_t> at;
        for (auto n = static_cast<std::size_t> (change.changeAt - 300); n < mean.size(); n += o == 0 ? 1 : 3)
            at.push_back (n);
        std::vector<double> expected;
        for (auto n : at)
        {
            double sum = 0.0;
            for (int c = 0; c < layout.numComponents(); ++c)
            {
                const int first = layout.componentStart (c), end = layout.componentEnd (c);
                const double old = change.fromSilence ? 0.0 : directSegment (oldX, a, n, first, end);
                const double fresh = directSegment (mean, newH, n, first, end);
                const auto into = static_cast<double> (static_cast<std::int64_t> (n)
                                                       - layout.takeOverSample (c, change.changeAt) + 1);
                // One similarity per component, over all the response's channels.
                const auto rho =
                    change.toPair ? pairSimilarity (a, b, bRight, first, end) : segmentSimilarity (a, newH, first, end);
                const auto law = CrossfadeLaw::at (static_cast<float> (std::clamp (into / fade, 0.0, 1.0)),
                                                   change.fromSilence ? 1.0f : rho);
                sum += law.old * old + law.fresh * fresh;
            }
            expected.push_back (sum);
        }
        EXPECT_LT (relativeError (y[static_cast<std::size_t> (o)], expected, at), 1.0e-5) << "output " << o;
        if (change.toPair && o == 1)
        {
            for (int n = 0; n < change.changeAt; ++n)
                ASSERT_EQ (0.0f, y[1][static_cast<std::size_t> (n)]) << "sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (BlockSizesAndTimes, Changes,
                          ::testing::Values (Change { 64, 30'016, false, false },
                                             Change { 441, 441 * 68, false, false }, Change { 1, 30'123, false, false },
                                             Change { 1024, 30 * 1024, false, false },
                                             Change { 64, 10'048, true, false }, Change { 256, 25'088, false, true }));

// Responses arriving during a fade wait for its end; only the newest waiting one is run.
TEST (ConvolutionEngine, OnlyTheNewestResponseArrivingDuringAFadeIsRun)
{
    constexpr int fade = 1024;
    const auto x = noise (40'000, 51); // whole blocks of 64
    const std::vector<float> responses[] = { decayingResponse (5000, 52), decayingResponse (5000, 53),
                                             decayingResponse (5000, 54), decayingResponse (5000, 55) };
    ConvolutionEngine engine;
    engine.prepare ({ 8000, 1, 1, fade });
    engine.publish (prepared (engine, { responses[0] }));

    constexpr int first = 312 * 64;
    std::vector<float> y (x.size());
    for (int done = 0; done < static_cast<int> (x.size()); done += 64)
    {
        if (done == first || done == first + 64 || done == first + 128)
            engine.publish (prepared (engine, { responses[1 + (done - first) / 64] }));
        const float* in[] = { x.data() + done };
        float* out[] = { y.data() + done };
        engine.process (in, out, 64);
    }
    // Every component fades to the second response, then to the last one.
    std::vector<std::size_t> at;
    for (auto n = static_cast<std::size_t> (first + 2 * (3 * 1024 + fade) + 64); n < x.size(); n += 3)
        at.push_back (n);
    EXPECT_LT (relativeError (y, reference (x, responses[3], at), at), minus120dB);
}

// Through a fade the wet level holds: between unrelated rooms (equal gain would dip 3 dB)
// and between alike ones of different level (a Damping step; equal power would swell). For
// white input the expected wet power at a point of the fade is the energy of the gains' mix
// of the two responses; it must stay within 0.5 dB of the power the two rooms' own levels
// interpolate to, in every component, with the similarity the engine measures.
TEST (ConvolutionEngine, CrossfadeLawHoldsTheWetLevelForAlikeAndUnrelatedRooms)
{
    const PartitionLayout layout (40'000);
    const auto a = decayingResponse (40'000, 71);
    auto alike = a;
    const auto wobble = noise (a.size(), 72);
    for (std::size_t i = 0; i < alike.size(); ++i)
        alike[i] = 0.8f * a[i] + 0.05f * wobble[i] * std::abs (a[i]);
    const auto unrelated = decayingResponse (40'000, 73);
    const auto prepare = [&layout] (const std::vector<float>& h)
    {
        const float* channels[] = { h.data() };
        return PreparedResponse (layout, channels, 1, static_cast<int> (h.size()));
    };
    const auto preparedA = prepare (a);

    for (const auto* b : std::array<const std::vector<float>*, 2> { &alike, &unrelated })
    {
        const auto preparedB = prepare (*b);
        for (int c = 0; c < layout.numComponents(); ++c)
        {
            const auto rho = PreparedResponse::similarity (preparedA, preparedB, c);
            EXPECT_NEAR (segmentSimilarity (a, *b, layout.componentStart (c), layout.componentEnd (c)), rho, 1.0e-4);
            for (float progress = 0.1f; progress < 0.95f; progress += 0.1f)
            {
                const auto law = CrossfadeLaw::at (progress, rho);
                double mixed = 0.0, oldEnergy = 0.0, newEnergy = 0.0;
                for (int k = layout.componentStart (c); k < std::min (layout.componentEnd (c), 40'000); ++k)
                {
                    const double va = a[static_cast<std::size_t> (k)], vb = (*b)[static_cast<std::size_t> (k)];
                    mixed += (law.old * va + law.fresh * vb) * (law.old * va + law.fresh * vb);
                    oldEnergy += va * va;
                    newEnergy += vb * vb;
                }
                const double target = (1.0 - progress) * oldEnergy + progress * newEnergy;
                EXPECT_NEAR (0.0, 10.0 * std::log10 (mixed / target), 0.5)
                    << (b == &alike ? "alike" : "unrelated") << " rooms, component " << c << ", at " << progress;
            }
        }
    }
}

// After reset() the engine answers an impulse with the response alone: nothing of the
// earlier input is left in the delay lines or the pending output. The same when the reset is
// spread over calls in small pieces, and when process() comes before the pieces are done.
TEST (ConvolutionEngine, ResetLeavesNoEarlierInputWholeOrInPieces)
{
    const auto h = decayingResponse (30'000, 61);
    enum class Reset
    {
        whole,
        inPieces,
        interrupted
    };
    for (const auto how : { Reset::whole, Reset::inPieces, Reset::interrupted })
    {
        SCOPED_TRACE (static_cast<int> (how));
        ConvolutionEngine engine;
        engine.prepare ({ 30'000, 1, 1 });
        engine.publish (prepared (engine, { h }));
        runBlocks (engine, { noise (50'000, 62) }, { 333 });

        if (how == Reset::whole)
        {
            engine.reset();
        }
        else
        {
            engine.beginReset();
            const std::size_t piece = 4096;
            int pieces = 0;
            while (! engine.clearSome (piece) && (how == Reset::inPieces || pieces < 3))
                ++pieces;
            const auto floats = engine.memoryBytes() / sizeof (float);
            if (how == Reset::inPieces)
            {
                EXPECT_GT (pieces, static_cast<int> (floats / piece / 4)) << "each piece stays within its size";
            }
        }
        std::vector<float> impulse (31'000, 0.0f);
        impulse[0] = 1.0f;
        const auto y = runBlocks (engine, { impulse }, { 100 }).front();
        double worst = 0.0;
        for (std::size_t n = 0; n < y.size(); ++n)
            worst = std::max (worst, std::abs (static_cast<double> (y[n]) - (n < h.size() ? h[n] : 0.0)));
        EXPECT_LT (worst, minus120dB);
        EXPECT_TRUE (engine.hasResponse());
    }
}
} // namespace
} // namespace nuvarel::test
