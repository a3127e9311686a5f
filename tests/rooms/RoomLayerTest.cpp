/*
 * Tests the room layer from parameter values through to built responses. roomFor turns settings
 * into preset geometry, scaled by size, with the microphone placed at its distance and held inside
 * the walls. RoomSettings::fromParameterValues clamps damaged values. buildRoomResponse renders
 * the samples and publishes figures and an energy decay curve, and it must equal brevalo::Engine's
 * own response when no new setting is used. The microphone pair, pre-delay and ResponseShaper's
 * cut filters are checked through the small measuring helpers defined in this file.
 */
#include "SettingsWith.h"
#include "MotionAnchor.h"
#include "RoomGeometry.h"
#include "ResponseShaper.h"
#include "RoomResponse.h"
#include "RoomResponseBuilder.h"

#include "brevalo/Engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <new>
#include <utility>

using namespace nuvarel;

namespace
{
using nuvarel::roomtests::settingsWith;

/** Energy after the first second relative to the first half second, at 48 kHz (the
    image-source field of a hall ends near 2 s, so later samples are silent in float). */
double lateEnergy (const std::vector<float>& ir)
{
    double early = 0.0, late = 0.0;
    // Samples 24000 to 47999 take the late branch but add zero, so the half second between the two
    // windows counts nowhere.
    for (size_t i = 0; i < ir.size(); ++i)
        (i < 24000 ? early : late) += i < 24000 || i >= 48000 ? static_cast<double> (ir[i]) * ir[i] : 0.0;
    return late / early;
}
} // namespace

TEST (RoomFor, PresetsSizeDistanceAndExpertGeometry)
{
    // With no overrides the settings build the default preset, Studio A.
    auto room = roomFor (settingsWith(), 48000.0);
    EXPECT_EQ (room.name, "Studio A");
    EXPECT_DOUBLE_EQ (room.length, 8.0);
    EXPECT_DOUBLE_EQ (room.width, 6.0);
    EXPECT_DOUBLE_EQ (room.height, 3.5);
    EXPECT_DOUBLE_EQ (room.micX, 7.7); // 2.0 + 8, held 0.3 m off the back wall
    EXPECT_DOUBLE_EQ (room.micY, 3.0);
    EXPECT_DOUBLE_EQ (room.micZ, 1.5);
    EXPECT_EQ (room.ceiling, "acoustic_panel");

    // Size 0.5 gives a 30 m Cathedral. The microphone placed 30 m past the source at x 8 would sit
    // at 38 m, beyond the back wall, so it is held 0.3 m inside at 29.7 m.
    room = roomFor (settingsWith ({ { Param::presetIndex, 3 }, { Param::roomSize, 0.5f }, { Param::distance, 30 } }),
                    48000.0);
    EXPECT_EQ (room.name, "Cathedral");
    EXPECT_DOUBLE_EQ (room.length, 30.0);
    EXPECT_DOUBLE_EQ (room.micX, 29.7);
    EXPECT_DOUBLE_EQ (room.sourceX, 8.0) << "the source is not scaled";

    room = roomFor (settingsWith ({ { Param::presetIndex, 4 }, { Param::roomSize, 0.5f }, { Param::distance, 0.5f } }),
                    48000.0);
    // At size 0.5 the Bathroom is 1.2 m high, and the source is brought to 0.1 m under the
    // ceiling, the same margin the later test demands of every position.
    EXPECT_DOUBLE_EQ (room.height, 1.2);
    EXPECT_DOUBLE_EQ (room.sourceZ, 1.1) << "a source above the ceiling comes down inside";

    // In expert mode the given length and micY replace the preset's, and the width stays the
    // preset's 8 m. micZ is compared with 1.2 as a float widened to double, because it has passed
    // through a float parameter value.
    room = roomFor (
        settingsWith (
            { { Param::presetIndex, 4 }, { Param::expertMode, 1 }, { Param::length, 12.5f }, { Param::micY, 2.25f } }),
        48000.0);
    EXPECT_EQ (room.name, "Bathroom");
    EXPECT_EQ (room.floor, "marble");
    EXPECT_DOUBLE_EQ (room.length, 12.5);
    EXPECT_DOUBLE_EQ (room.width, 8.0);
    EXPECT_DOUBLE_EQ (room.micX, 7.0);
    EXPECT_DOUBLE_EQ (room.micY, 2.25);
    EXPECT_DOUBLE_EQ (room.micZ, static_cast<double> (1.2f));

    EXPECT_DOUBLE_EQ (roomFor (settingsWith(), 44100.0).sampleRate, 44100.0);
    EXPECT_DOUBLE_EQ (roomFor (settingsWith(), 0.0).sampleRate, 48000.0) << "no rate yet: 48 kHz";
}

TEST (RoomSettings, DamagedValuesAreClampedAndNaNIsTheDefault)
{
    auto values = defaultParameterValues();
    values[indexOf (Param::presetIndex)] = 42.0f;
    values[indexOf (Param::imageOrder)] = -3.0f;
    values[indexOf (Param::filterMode)] = 7.0f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    values[indexOf (Param::sourceY)] = nan;
    values[indexOf (Param::distance)] = nan;
    values[indexOf (Param::damping)] = nan;
    values[indexOf (Param::micX)] = std::numeric_limits<float>::infinity();
    // Numbers out of range are clamped to the row's range: preset 42 becomes the last preset, 9,
    // and an infinite micX becomes its maximum. NaN has no side to clamp to, so it takes the row's
    // default.
    const auto s = RoomSettings::fromParameterValues (values);
    EXPECT_EQ (s.presetIndex, 9);
    EXPECT_EQ (s.imageOrder, 5);
    EXPECT_EQ (s.filterMode, 1) << "clamped to the last choice, as presets are";
    EXPECT_EQ (s.sourceY, specOf (Param::sourceY).defaultValue);
    EXPECT_EQ (s.distance, specOf (Param::distance).defaultValue);
    EXPECT_EQ (s.damping, specOf (Param::damping).defaultValue);
    EXPECT_EQ (s.micX, specOf (Param::micX).maximum);
}

// The window redraws only for other figures: not for a copy whose padding bytes differ, and
// not for figures that are still NaN where nothing was measured.
TEST (RoomSettings, EveryRowThatShapesTheRoomIsReadAndComparedByItsColumns)
{
    // Each room row away from its default on its own: the settings hold it (a row the settings
    // forget reads 0), and the motion anchor follows it exactly when it is a position.
    for (std::size_t i = 0; i < kNumParameters; ++i)
    {
        const auto& spec = kParameterTable[i];
        if (! spec.shapesRoom)
            continue;
        SCOPED_TRACE (spec.id);
        auto values = defaultParameterValues();
        // Going to the maximum, or to the minimum when the default is already the maximum, always
        // changes the value, because the table test requires minimum below maximum.
        values[i] = spec.defaultValue == spec.maximum ? spec.minimum : spec.maximum;
        const auto settings = RoomSettings::fromParameterValues (values);
        const auto shape = roomShapeOf (values);
        const auto held = settings.roomShape();
        for (std::size_t j = 0; j < kNumParameters; ++j)
            EXPECT_EQ (held[j], static_cast<double> (shape[j])) << kParameterTable[j].id;

        MotionAnchor anchor;
        anchor.settings = RoomSettings::fromParameterValues (defaultParameterValues());
        // Compared with default settings, the anchor still reports the same room shape when only a
        // position row has changed, and reports a different shape for any other row.
        EXPECT_EQ (anchor.sameRoomShape (settings), spec.isPosition);
    }
}

TEST (RoomResponse, FiguresCompareByTheirNumbersNotTheirBytes)
{
    const auto built = buildRoomResponse (settingsWith(), 48000.0).figures;
    // The storage is filled with a nonzero byte pattern before placement-new, so any padding in
    // the copy differs from the padding in built. Equality can then only come from comparing
    // fields.
    alignas (ResponseFigures) unsigned char dirty[sizeof (ResponseFigures)];
    std::memset (dirty, 0xa5, sizeof (dirty));
    auto* copy = new (dirty) ResponseFigures;
    copy->lengthSeconds = built.lengthSeconds;
    copy->t60Seconds = built.t60Seconds;
    copy->bandRt60 = built.bandRt60;
    copy->decayDb = built.decayDb;
    // Member by member: a whole-struct copy could carry the padding along.
    for (auto band :
         { &RoomAcoustics::Figures::edt, &RoomAcoustics::Figures::t20, &RoomAcoustics::Figures::t30,
           &RoomAcoustics::Figures::c50, &RoomAcoustics::Figures::c80, &RoomAcoustics::Figures::d50,
           &RoomAcoustics::Figures::ts, &RoomAcoustics::Figures::iaccEarly, &RoomAcoustics::Figures::iaccLate })
        copy->acoustics.*band = built.acoustics.*band;
    copy->acoustics.pair = built.acoustics.pair;
    copy->acoustics.measured = built.acoustics.measured;
    copy->wetGainDb = built.wetGainDb;
    copy->responseLevel = built.responseLevel;
    // Default settings play one microphone, so built's pair figures are the unmeasured NaNs. For
    // this to pass, matching NaNs must count as equal.
    EXPECT_TRUE (sameFigures (*copy, built));
    copy->acoustics.c80[3] = 1.5;
    EXPECT_FALSE (sameFigures (*copy, built));
    copy->acoustics.c80[3] = built.acoustics.c80[3];
    // Flipping only the measured flag, with every number the same, must still count as different
    // figures.
    copy->acoustics.measured = ! built.acoustics.measured;
    EXPECT_FALSE (sameFigures (*copy, built));
    // The object was made by placement-new into a local array, so it is destroyed by hand and
    // never deleted.
    copy->~ResponseFigures();
}

TEST (RoomResponse, StudioAIsOneSecondWithItsMeanDecay)
{
    const auto response = buildRoomResponse (settingsWith(), 48000.0);
    // 48000 samples at 48 kHz is the one second that lengthSeconds reports.
    EXPECT_EQ (response.samples.size(), 48000u);
    EXPECT_DOUBLE_EQ (response.figures.lengthSeconds, 1.0);
    EXPECT_NEAR (response.figures.t60Seconds, 0.30, 0.01);
    // The shown T60 is a mean over the bands, so the 125 Hz band's 0.81 s can sit well above the
    // 0.30 s mean.
    EXPECT_NEAR (response.figures.bandRt60[0], 0.81, 0.01);
}

TEST (RoomResponse, DampingShortensTheDecayButNotTheLengthOrTheShownTime)
{
    // Concert hall: long enough that the length is not the floor.
    const auto plainBuild = buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 } }), 48000.0);
    const auto dampedBuild =
        buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 }, { Param::damping, 2.5f } }), 48000.0);

    ASSERT_FALSE (plainBuild.samples.empty());
    EXPECT_EQ (plainBuild.samples.size(), dampedBuild.samples.size());
    EXPECT_DOUBLE_EQ (plainBuild.figures.t60Seconds, dampedBuild.figures.t60Seconds);
    EXPECT_EQ (dampedBuild.damping, 2.5);
    // lateEnergy compares the tail after 1 s with the first half second. It falls when damping
    // steepens the decay, even though the sample count and the shown time stay the same.
    EXPECT_LT (lateEnergy (dampedBuild.samples), 0.25 * lateEnergy (plainBuild.samples));
}

TEST (RoomResponse, OrderIsClampedAndPerspectiveSelectsTheFilter)
{
    auto settings = settingsWith ({ { Param::filterMode, 1 } });
    EXPECT_EQ (buildRoomResponse (settings, 48000.0).filterMode, 1);
    settings.filterMode = 0;
    settings.imageOrder = 40;
    const auto response = buildRoomResponse (settings, 48000.0);
    EXPECT_EQ (response.filterMode, 0);
    // An order of 40 is clamped to 15, the top of imageOrder's range that legalValue also uses.
    EXPECT_EQ (response.imageOrder, 15);
}

TEST (RoomResponse, HugeExpertRoomReachesTheTwentySecondCeiling)
{
    const auto response = buildRoomResponse (settingsWith ({ { Param::presetIndex, 6 },
                                                             { Param::expertMode, 1 },
                                                             { Param::length, 60 },
                                                             { Param::width, 60 },
                                                             { Param::height, 60 },
                                                             { Param::imageOrder, 5 } }),
                                             48000.0);
    // 20 s at 48 kHz is 960000 samples. A 60 m cube asks for more, and the length stops at this
    // ceiling.
    EXPECT_EQ (response.samples.size(), 960000u);
    EXPECT_DOUBLE_EQ (response.figures.lengthSeconds, 20.0);
}

TEST (DecayCurve, BackwardIntegratedEnergyInDecibelsAtEvenInstants)
{
    EXPECT_EQ (energyDecayCurve ({}), silentDecayCurve());
    EXPECT_EQ (energyDecayCurve (std::vector<float> (1000, 0.0f)), silentDecayCurve()) << "silence has no decay";
    EXPECT_EQ (ResponseFigures().decayDb, silentDecayCurve()) << "no response yet";

    // Two equal clicks, first and last sample: half the energy remains until the very end.
    std::vector<float> clicks (48000, 0.0f);
    // Each click carries 0.25 of energy out of a total of 0.5. After the first point, half remains
    // (-3.0103 dB) up to the last point, which still includes the final click.
    clicks.front() = clicks.back() = -0.5f;
    const auto twoClicks = energyDecayCurve (clicks);
    EXPECT_FLOAT_EQ (twoClicks.front(), 0.0f);
    EXPECT_NEAR (twoClicks[1], -3.0103f, 1e-4f);
    EXPECT_NEAR (twoClicks.back(), -3.0103f, 1e-4f);

    // An exponential falling 60 dB in 24000 samples: point k sits k / 255 of the way through
    // the 48000 samples, and its energy still to come has fallen at the same rate (less the
    // energy cut off after the last sample).
    std::vector<float> decay (48000);
    for (size_t i = 0; i < decay.size(); ++i)
        decay[i] = static_cast<float> (std::pow (10.0, -3.0 * static_cast<double> (i) / 24000.0));
    const auto curve = energyDecayCurve (decay);
    for (const size_t k : { size_t (0), size_t (51), size_t (128), size_t (204) })
    {
        // Point k maps to sample k * 47999 / 255 in integer division. For example, k = 128 gives
        // sample 24093, and the expected value is about -60.23 dB plus a tiny correction for the
        // energy cut off at the end.
        const auto sample = static_cast<double> (k * 47999 / 255);
        const auto energyTo = [] (double from) { return 1.0 - std::pow (10.0, -6.0 * from / 24000.0); };
        const auto expected =
            -60.0 * sample / 24000.0 + 10.0 * std::log10 (energyTo (48000.0 - sample) / energyTo (48000.0));
        EXPECT_NEAR (curve[k], expected, 0.001) << "point " << k;
    }
    // The last point holds one sample 120 dB down, below the floor.
    EXPECT_FLOAT_EQ (curve.back(), kDecayFloorDb);
}

TEST (RoomResponse, PublishesTheDecayOfItsOwnSamples)
{
    const auto studio = buildRoomResponse (settingsWith(), 48000.0);
    const auto hall = buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 } }), 48000.0);
    const auto dampedHall =
        buildRoomResponse (settingsWith ({ { Param::presetIndex, 2 }, { Param::damping, 2.5f } }), 48000.0);

    for (const auto* response : { &studio, &hall, &dampedHall })
    {
        // The published curve must be exactly the function's curve for the samples actually built,
        // including damping.
        EXPECT_EQ (response->figures.decayDb, energyDecayCurve (response->samples));
        EXPECT_FLOAT_EQ (response->figures.decayDb.front(), 0.0f);
        EXPECT_TRUE (std::is_sorted (response->figures.decayDb.rbegin(), response->figures.decayDb.rend()))
            << "energy still to come never grows";
    }

    // Where each curve crosses -30 dB, in seconds: the hall rings longer than the studio,
    // and damping shortens it.
    const auto crossing = [] (const RoomResponse& r)
    {
        const auto& db = r.figures.decayDb;
        const auto at = std::find_if (db.begin(), db.end(), [] (float v) { return v <= -30.0f; });
        // The index where the curve crosses -30 dB is scaled to seconds over kDecayCurvePoints - 1
        // intervals. If the curve never crosses, find_if returns end, and the time comes out just
        // past lengthSeconds.
        return r.figures.lengthSeconds * static_cast<double> (at - db.begin()) / (kDecayCurvePoints - 1);
    };
    EXPECT_GT (crossing (hall), 2.0 * crossing (studio));
    EXPECT_LT (crossing (dampedHall), 0.75 * crossing (hall));
}

TEST (RoomFor, APresetsSourceAndMicrophoneStayInsideAtEverySize)
{
    for (int preset = 0; preset < kNumPresets; ++preset)
        for (float size : { 0.5f, 0.75f, 1.0f, 2.0f })
            for (float distance : { 0.5f, 8.0f, 30.0f })
            {
                const auto room = roomFor (settingsWith ({ { Param::presetIndex, static_cast<float> (preset) },
                                                           { Param::roomSize, size },
                                                           { Param::distance, distance } }),
                                           48000.0);
                SCOPED_TRACE (room.name + " at size " + std::to_string (size));
                const double positions[][2] = { { room.sourceX, room.length }, { room.sourceY, room.width },
                                                { room.sourceZ, room.height }, { room.micX, room.length },
                                                { room.micY, room.width },     { room.micZ, room.height } };
                for (const auto& [position, extent] : positions)
                {
                    // Every position must stay at least 0.1 m from each wall. The 1e-12 allows for
                    // rounding in the clamp.
                    EXPECT_GE (position, 0.1 - 1e-12);
                    EXPECT_LE (position, extent - 0.1 + 1e-12);
                }
            }
    // Where they were inside already, nothing moves: every preset at size 1.
    for (int preset = 0; preset < kNumPresets; ++preset)
    {
        const auto room = roomFor (settingsWith ({ { Param::presetIndex, static_cast<float> (preset) } }), 48000.0);
        // presetRoom gives the preset unscaled and unclamped, so at size 1 roomFor must leave the
        // source exactly where the preset puts it.
        const auto plain = presetRoom (preset);
        EXPECT_DOUBLE_EQ (room.sourceX, plain.sourceX);
        EXPECT_DOUBLE_EQ (room.sourceY, plain.sourceY);
        EXPECT_DOUBLE_EQ (room.sourceZ, plain.sourceZ);
    }
}

namespace
{
/** Normalised cross-correlation of two channels over [from, to) samples, at its largest
    within +-1 ms (the ears' lag), as interaural cross-correlation is measured. */
double crossCorrelation (const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to)
{
    double ea = 0.0, eb = 0.0;
    // The energies span the whole window, but the lagged sums below leave out 48 samples at each
    // end. The result can therefore fall slightly below 1 even for identical channels.
    for (auto i = from; i < to; ++i)
    {
        ea += static_cast<double> (a[i]) * a[i];
        eb += static_cast<double> (b[i]) * b[i];
    }
    double best = 0.0;
    // 48 samples is 1 ms at 48 kHz. Starting i at from + 48 and stopping 48 before to keeps i +
    // lag inside [from, to) for every lag.
    for (int lag = -48; lag <= 48; ++lag)
    {
        double sum = 0.0;
        for (auto i = from + 48; i + 48 < to; ++i)
            sum += static_cast<double> (a[i]) * b[static_cast<std::size_t> (static_cast<long> (i) + lag)];
        // The absolute value counts an inverted channel as correlated. The 1e-300 keeps a silent
        // window from dividing zero by zero.
        best = std::max (best, std::abs (sum) / std::sqrt (ea * eb + 1e-300));
    }
    return best;
}

/** |H (f)| of `h` at `frequency` Hz, sampled at 48 kHz. */
double magnitudeAt (const std::vector<double>& h, double frequency)
{
    double re = 0.0, im = 0.0;
    const auto w = 2.0 * 3.14159265358979323846 * frequency / 48000.0;
    for (std::size_t n = 0; n < h.size(); ++n)
    {
        // This is a direct transform at a single frequency, one pass over every sample per call,
        // which is why the bisection below is limited to 60 steps.
        re += h[n] * std::cos (w * static_cast<double> (n));
        im -= h[n] * std::sin (w * static_cast<double> (n));
    }
    return std::hypot (re, im);
}

/** Where |H| crosses -3 dB relative to its value at `reference` Hz, searched between lo and hi. */
double minus3dBPoint (const std::vector<double>& h, double reference, double lo, double hi)
{
    const auto target = magnitudeAt (h, reference) / std::sqrt (2.0);
    // The direction of the slope is taken from the two ends, so the search assumes a single -3 dB
    // crossing between lo and hi.
    const bool risesWithFrequency = magnitudeAt (h, lo) < magnitudeAt (h, hi);
    for (int step = 0; step < 60; ++step)
    {
        // The bisection is geometric, halving the interval in octaves. For example, 20 and 1000 Hz
        // first test about 141 Hz, and for a rising slope a value below the target moves lo up to
        // it.
        const auto mid = std::sqrt (lo * hi);
        const bool below = magnitudeAt (h, mid) < target;
        ((below == risesWithFrequency) ? lo : hi) = mid;
    }
    return std::sqrt (lo * hi);
}
} // namespace

TEST (RoomResponse, AllNewSoundSettingsOffGiveTodaysResponse)
{
    // Every preset at its defaults: the response is the engine's, sample for sample.
    for (int preset = 0; preset < kNumPresets; ++preset)
    {
        const auto settings = settingsWith ({ { Param::presetIndex, static_cast<float> (preset) } });
        const auto response = buildRoomResponse (settings, 48000.0);
        brevalo::Engine engine;
        engine.room = roomFor (settings, 48000.0);
        // The engine builds the same room with the same order directly. Its double samples, cast
        // to float, must equal the layer's samples one by one.
        engine.generateIR (settings.imageOrder);
        ASSERT_EQ (response.samples.size(), engine.ir.size());
        EXPECT_TRUE (response.rightSamples.empty());
        for (std::size_t i = 0; i < engine.ir.size(); ++i)
            ASSERT_EQ (response.samples[i], static_cast<float> (engine.ir[i])) << i;
    }
}

TEST (RoomResponse, AMicrophonePairHearsTwoDifferentRooms)
{
    const auto pair = buildRoomResponse (
        settingsWith ({ { Param::presetIndex, 2 }, { Param::micPair, 1 }, { Param::micSpacing, 0.6f } }), 48000.0);
    ASSERT_EQ (pair.samples.size(), pair.rightSamples.size());
    // At 48 kHz, 3840 samples is the first 80 ms. The late window runs from there to half the
    // response.
    const auto early = crossCorrelation (pair.samples, pair.rightSamples, 0, 3840);
    const auto late = crossCorrelation (pair.samples, pair.rightSamples, 3840, pair.samples.size() / 2);
    std::printf ("Concert Hall, pair 0.6 m: IACC early %.2f, late %.2f\n", early, late);
    EXPECT_LT (early, 0.6);
    EXPECT_LT (late, 0.3);

    // The two microphones sit spacing apart around the microphone position, at its height,
    // the left one on the left as it faces the source (here, towards -x: left is -y).
    const auto rooms = pairRoomsFor (pair.room, 0.6);
    EXPECT_NEAR (std::hypot (rooms[0].micX - rooms[1].micX, rooms[0].micY - rooms[1].micY), 0.6, 1e-12);
    EXPECT_NEAR (0.5 * (rooms[0].micX + rooms[1].micX), pair.room.micX, 1e-12);
    EXPECT_NEAR (0.5 * (rooms[0].micY + rooms[1].micY), pair.room.micY, 1e-12);
    EXPECT_EQ (rooms[0].micZ, pair.room.micZ);
    // Here the microphone faces -x, so the left microphone is the one with the smaller y.
    EXPECT_LT (rooms[0].micY, rooms[1].micY);

    // Studio A's microphone stands 0.3 m from the back wall: a 2 m pair keeps both inside.
    const auto studio = roomFor (settingsWith(), 48000.0);
    // Studio A's microphone is at x 7.7 in an 8 m room. Both microphones of a 2 m pair must still
    // be at least 0.1 m from every wall.
    for (const auto& r : pairRoomsFor (studio, 2.0))
    {
        EXPECT_GE (r.micX, 0.1);
        EXPECT_LE (r.micX, studio.length - 0.1);
        EXPECT_GE (r.micY, 0.1);
        EXPECT_LE (r.micY, studio.width - 0.1);
    }
}

TEST (RoomResponse, PreDelayMovesTheOnsetByExactlyItsSamples)
{
    const auto plain = buildRoomResponse (settingsWith(), 48000.0);
    for (float ms : { 0.5f, 20.0f, 250.0f })
    {
        const auto delayed = buildRoomResponse (settingsWith ({ { Param::preDelay, ms } }), 48000.0);
        // The shift is the delay rounded to whole samples at 48 per millisecond: 0.5 ms gives 24,
        // 20 ms gives 960, and 250 ms gives 12000.
        const auto shift = static_cast<std::size_t> (std::llround (ms * 48.0));
        ASSERT_EQ (delayed.samples.size(), plain.samples.size() + shift) << ms;
        for (std::size_t i = 0; i < shift; ++i)
            ASSERT_EQ (delayed.samples[i], 0.0f);
        for (std::size_t i = 0; i < plain.samples.size(); ++i)
            ASSERT_EQ (delayed.samples[i + shift], plain.samples[i]) << ms << " ms, sample " << i;
    }
}

TEST (ResponseShaper, CutFiltersAreThreeDecibelsDownAtTheirSetting)
{
    struct Case
    {
        double lowCut, highCut, reference, expectedPoint, searchLo, searchHi;
    };
    // Each case measures one cut against a reference frequency in the flat part of the passband.
    // For example, a 1000 Hz high cut is read relative to 50 Hz and searched between 200 and 5000
    // Hz.
    const Case cases[] = {
        { 100.0, 20000.0, 2000.0, 100.0, 20.0, 1000.0 },
        { 1000.0, 20000.0, 8000.0, 1000.0, 200.0, 5000.0 },
        { 20.0, 1000.0, 50.0, 1000.0, 200.0, 5000.0 },
        { 20.0, 8000.0, 200.0, 8000.0, 2000.0, 20000.0 },
    };
    for (const auto& c : cases)
    {
        std::vector<double> impulse (48000, 0.0);
        impulse[0] = 1.0;
        ResponseShaper::apply (impulse, 48000.0, 0.0, c.lowCut, c.highCut);
        const auto point = minus3dBPoint (impulse, c.reference, c.searchLo, c.searchHi);
        EXPECT_NEAR (point, c.expectedPoint, 0.03 * c.expectedPoint) << c.lowCut << " / " << c.highCut;
    }
    // Both off: untouched.
    std::vector<double> impulse (100, 0.0);
    impulse[3] = 0.5;
    auto copy = impulse;
    // With both cuts at their off values, the buffer must come back bit for bit unchanged.
    ResponseShaper::apply (copy, 48000.0, 0.0, ResponseShaper::kLowCutOffHz, ResponseShaper::kHighCutOffHz);
    EXPECT_EQ (copy, impulse);
}
