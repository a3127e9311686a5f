// Sources and microphones that move: the earliest reflections follow at a steady speed
// without modulating the sound, a jump is a change of room, and a room that comes to rest
// is rebuilt where it stands, after which it plays exactly what a fresh instance there plays.

#include "ProcessorTestSupport.h"
#include "ResponseLevel.h"
#include "RoomPlacement.h"
#include "RoomPresets.h"
#include "RoomResponse.h"
#include "SineSpectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

using namespace testsupport;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

/** An offline instance in the expert room (10 x 8 x 4 m), fully wet. */
void setUp (BrevaloRoomProcessor& p, bool tail = false, bool pair = false)
{
    set (p, "expertMode", 1.0f);
    set (p, "dryWet", 1.0f);
    set (p, "lateTail", tail ? 1.0f : 0.0f);
    set (p, "micPair", pair ? 1.0f : 0.0f);
    set (p, "sourceY", 2.0f);
    set (p, "micY", 2.0f);
    p.setNonRealtime (true);
    p.prepareToPlay (kRate, kBlock);
}

float sine (std::int64_t n) { return static_cast<float> (0.25 * std::sin (2.0 * bench::kPi * 1000.0 * n / kRate)); }

/** Plays `seconds` of the sine on from `clock` (the next sample), which it advances; `move`
    may set parameters before a block (it gets the block's first sample). Returns the left
    output. */
template <typename Move>
std::vector<float> play (BrevaloRoomProcessor& p, std::int64_t& clock, double seconds, Move move)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const auto end = clock + static_cast<std::int64_t> (seconds * kRate);
    for (; clock < end; clock += kBlock)
    {
        move (clock);
        for (int i = 0; i < kBlock; ++i)
            buffer.setSample (0, i, sine (clock + i)), buffer.setSample (1, i, sine (clock + i));
        p.processBlock (buffer, midi);
        for (int i = 0; i < kBlock; ++i)
            out.push_back (buffer.getSample (0, i));
    }
    return out;
}

std::vector<float> play (BrevaloRoomProcessor& p, std::int64_t& clock, double seconds)
{
    return play (p, clock, seconds, [] (std::int64_t) {});
}
} // namespace

TEST (Motion, MovementsAtWalkingAndRunningSpeedsLeaveTheSinePure)
{
    struct Case
    {
        const char* parameter;
        double speed; // m/s, +y
        bool tail, pair;
        float responseLevel; // 0 Peak, 1 Physical (the wet level follows the distance)
    };
    const Case cases[] = { { "sourceY", 1.5, false, false, 0.0f }, { "sourceY", 5.0, true, true, 0.0f },
                           { "micY", 1.5, true, false, 0.0f },     { "micY", 5.0, false, true, 0.0f },
                           { "sourceY", 1.5, true, false, 1.0f },  { "micY", 5.0, false, true, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.parameter) + " at " + std::to_string (c.speed) + " m/s, level law "
                      + std::to_string (c.responseLevel));
        BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
        set (p, "responseLevel", c.responseLevel);
        setUp (p, c.tail, c.pair);
        const double warmUp = p.latestFigures().lengthSeconds + 0.2;
        const auto moveFrom = static_cast<std::int64_t> (warmUp * kRate);
        const int buildsBefore = p.getCompletedBuildCount();
        // A new position every 10 ms, as automation or an OSC sender gives it.
        const auto move = [&] (std::int64_t t)
        {
            if (t >= moveFrom && (t - moveFrom) % 480 < kBlock)
                set (p, c.parameter, static_cast<float> (2.0 + c.speed * (t - moveFrom) / kRate));
        };
        std::int64_t clock = 0;
        play (p, clock, warmUp + 0.3, move);
        const auto moving = play (p, clock, 0.8, move);
        std::printf ("  %s at %.1f m/s: %.1f dB\n", c.parameter, c.speed, bench::spuriousDb (moving, 1000.0, kRate));
        EXPECT_LT (bench::spuriousDb (moving, 1000.0, kRate), -75.0);
        EXPECT_EQ (p.getCompletedBuildCount(), buildsBefore) << "a movement is followed, not rebuilt";
    }
}

// A controller at its own rate (an OSC sender, a drag) sends positions in equal steps at
// equal times, and a host applies each before the first block that starts after it was
// sent: with blocks that do not divide the controller's period the values are seen at uneven
// times, or several at once. The movement must still sound steady.
TEST (Motion, AControllersOwnRateLeavesTheSinePureAtAnyBlockSize)
{
    for (const int block : { 32, 64, 240, 256, 1000, 1024 })
        for (const double rateHz : { 30.0, 60.0, 100.0 })
        {
            SCOPED_TRACE (std::to_string (block) + "-sample blocks, " + std::to_string (rateHz) + " Hz");
            BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
            set (p, "expertMode", 1.0f);
            set (p, "dryWet", 1.0f);
            set (p, "sourceY", 2.0f);
            set (p, "micY", 2.0f);
            p.setNonRealtime (true);
            p.prepareToPlay (kRate, block);
            const double warmUp = p.latestFigures().lengthSeconds + 0.2;
            const double speed = 1.5;
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            std::vector<float> out;
            const auto moveFrom = static_cast<std::int64_t> (warmUp * kRate);
            const auto measureFrom = moveFrom + static_cast<std::int64_t> (0.3 * kRate);
            const auto end = measureFrom + static_cast<std::int64_t> (kRate);
            for (std::int64_t t = 0; t < end; t += block)
            {
                // The newest value sent by the block's start: step k at moveFrom + k periods.
                if (t >= moveFrom)
                {
                    const auto steps = std::floor (static_cast<double> (t - moveFrom) / kRate * rateHz);
                    set (p, "sourceY", static_cast<float> (2.0 + speed * steps / rateHz));
                }
                for (int i = 0; i < block; ++i)
                    buffer.setSample (0, i, sine (t + i)), buffer.setSample (1, i, sine (t + i));
                p.processBlock (buffer, midi);
                for (int i = 0; i < block; ++i)
                    if (t + i >= measureFrom && t + i < end)
                        out.push_back (buffer.getSample (0, i));
            }
            const auto db = bench::spuriousDb (out, 1000.0, kRate);
            std::printf ("  %4d-sample blocks, %3.0f Hz controller: %6.1f dB\n", block, rateHz, db);
            EXPECT_LT (db, -60.0);
        }
}

TEST (Motion, ARoomThatComesToRestPlaysExactlyWhatAFreshInstanceThereDoes)
{
    BrevaloRoomProcessor moved (BrevaloRoomProcessor::OscListening::off);
    setUp (moved, true);
    const double length = moved.latestFigures().lengthSeconds;
    // 2 m/s for half a second, then still: rebuilt there, cross-faded, and the
    // reflections that moved hand over to the new response.
    std::int64_t clock = 0;
    play (moved, clock, 1.0,
          [&] (std::int64_t t)
          {
              if (t % 480 == 0 && t < static_cast<std::int64_t> (0.5 * kRate))
                  set (moved, "sourceY", static_cast<float> (2.0 + 2.0 * t / kRate));
          });
    set (moved, "sourceY", 3.0f);
    const int builds = moved.getCompletedBuildCount();
    play (moved, clock, 1.0);
    EXPECT_EQ (moved.getCompletedBuildCount(), builds + 1) << "rebuilt once where it came to rest";

    BrevaloRoomProcessor fresh (BrevaloRoomProcessor::OscListening::off);
    set (fresh, "sourceY", 3.0f);
    setUp (fresh, true);
    set (fresh, "sourceY", 3.0f);
    fresh.prepareToPlay (kRate, kBlock);
    std::int64_t freshClock = 0;
    play (fresh, freshClock, 2.0);
    ASSERT_EQ (clock, freshClock);

    // The same input history since the start: once the old room is out of the response's
    // reach, both play the same response over it.
    const auto a = play (moved, clock, length + 0.2);
    const auto b = play (fresh, freshClock, length + 0.2);
    float largest = 0.0f, difference = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        largest = std::max (largest, std::abs (b[i]));
        difference = std::max (difference, std::abs (a[i] - b[i]));
    }
    EXPECT_GT (largest, 0.01f);
    EXPECT_LT (difference, 1e-5f * largest);
}

// Under the Physical level law the room keeps its true level against the direct sound: a
// microphone walking away makes the room grow against it as it goes, exactly as the
// distance grows, with no renormalisation; the Peak law plays the same reflections at the
// scale of the room built before the walk. The step at the rebuild where it stops is
// printed for both laws: under Physical only the reflections that do not follow a
// movement (all but the earliest) make it.
TEST (Motion, UnderThePhysicalLawTheRoomGrowsWithTheDistanceAsAMicrophoneWalksAway)
{
    const auto noise = [] (std::int64_t n)
    {
        auto x = static_cast<std::uint32_t> (n) * 2654435761u;
        x ^= x >> 13;
        x *= 0x5bd1e995u;
        x ^= x >> 15;
        return static_cast<float> (x) / 4294967296.0f - 0.5f;
    };
    struct Case
    {
        const char* room;
        float preset, from, to; // Distance, m
        bool tail;
    };
    const Case cases[] = { { "Bathroom, 5 cm", 4.0f, 1.0f, 1.05f, false },
                           { "Concert Hall with its tail, 1.8 m", 2.0f, 8.0f, 9.8f, true } };
    const auto walkFrom = static_cast<std::int64_t> (1.5 * kRate);
    const auto window = static_cast<std::int64_t> (0.05 * kRate / kBlock); // blocks in 50 ms
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.room);
        const auto walkTo = walkFrom + static_cast<std::int64_t> ((c.to - c.from) / 1.5 * kRate);
        const auto end = walkTo + static_cast<std::int64_t> (kRate);
        // Each block's energy of the noise, fully wet; `walk` moves the microphone 1.5 m/s
        // away from the source, a position every 10 ms, then leaves it still. `rebuiltAt`
        // gets the block in which the room was rebuilt where it stopped.
        const auto run = [&] (float law, bool walk, std::int64_t& rebuiltAt)
        {
            BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
            set (p, "responseLevel", law);
            set (p, "presetIndex", c.preset);
            set (p, "lateTail", c.tail ? 1.0f : 0.0f);
            set (p, "dryWet", 1.0f);
            set (p, "distance", walk ? c.from : c.to);
            p.setNonRealtime (true);
            p.prepareToPlay (kRate, kBlock);
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            std::vector<double> energy;
            rebuiltAt = -1;
            for (std::int64_t t = 0; t < end; t += kBlock)
            {
                if (walk && t >= walkFrom && t < walkTo && (t - walkFrom) % 480 < kBlock)
                    set (p, "distance", static_cast<float> (c.from + 1.5 * (t - walkFrom) / kRate));
                if (walk && t >= walkTo && t < walkTo + kBlock)
                    set (p, "distance", c.to);
                const int builds = p.getCompletedBuildCount();
                for (int i = 0; i < kBlock; ++i)
                    buffer.setSample (0, i, noise (t + i)), buffer.setSample (1, i, noise (t + i));
                p.processBlock (buffer, midi);
                if (t >= walkTo && rebuiltAt < 0 && p.getCompletedBuildCount() > builds)
                    rebuiltAt = static_cast<std::int64_t> (energy.size());
                double e = 0.0;
                for (int i = 0; i < kBlock; ++i)
                    e += static_cast<double> (buffer.getSample (0, i)) * buffer.getSample (0, i);
                energy.push_back (e);
            }
            return energy;
        };
        // Two runs' level difference over the 50 ms from block `first`, dB.
        const auto against = [&] (const std::vector<double>& a, const std::vector<double>& b, std::int64_t first)
        {
            double x = 0.0, y = 0.0;
            for (auto k = first; k < first + window; ++k)
                x += a[static_cast<std::size_t> (k)], y += b[static_cast<std::size_t> (k)];
            return 10.0 * std::log10 (x / y);
        };
        std::int64_t physicalRebuild = 0, peakRebuild = 0, unused = 0;
        const auto physical = run (1.0f, true, physicalRebuild);
        const auto peak = run (0.0f, true, peakRebuild);
        ASSERT_GE (physicalRebuild, 0) << "rebuilt where it stopped";
        ASSERT_EQ (physicalRebuild, peakRebuild);

        // The same reflections under both laws until the rebuild: the Physical one is louder
        // by the distance's growth since the walk began.
        const auto preset = placementOf (presetRoom (static_cast<int> (c.preset)));
        const auto distanceAt = [&] (float d)
        {
            nuvarel::RoomSettings settings;
            settings.presetIndex = static_cast<int> (c.preset);
            settings.distance = d;
            return nuvarel::ResponseLevel::directDistance (nuvarel::placementFor (settings, preset));
        };
        const auto grown = 20.0 * std::log10 (distanceAt (c.to) / distanceAt (c.from));
        const auto beforeWalk = against (physical, peak, walkFrom / kBlock - window);
        const auto atRest = against (physical, peak, physicalRebuild - window);
        EXPECT_NEAR (atRest - beforeWalk, grown, 0.02);
        double last = beforeWalk;
        for (auto k = walkFrom / kBlock; k + window <= physicalRebuild; k += window)
        {
            const auto now = against (physical, peak, k);
            EXPECT_GE (now, last - 0.005) << "grows as the microphone walks away";
            last = now;
        }

        // The rebuild: each law against a room built where the microphone stopped.
        const auto still = run (1.0f, false, unused), stillPeak = run (0.0f, false, unused);
        const auto step = [&] (const std::vector<double>& walked, const std::vector<double>& there)
        {
            double before = 0.0, after = 0.0;
            for (int w = 1; w <= 5; ++w)
            {
                before += against (walked, there, physicalRebuild - w * window) / 5.0;
                after += against (walked, there, physicalRebuild + w * window) / 5.0;
            }
            return after - before;
        };
        std::printf ("  %s: the room grew %+.2f dB against the direct sound; the wet level's step at the rebuild: "
                     "Peak %+.2f dB, Physical %+.2f dB\n",
                     c.room, atRest - beforeWalk, step (peak, stillPeak), step (physical, still));
    }
}

TEST (Motion, AJumpIsAChangeOfRoomNotADopplerSweep)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    setUp (p);
    std::int64_t clock = 0;
    play (p, clock, 0.5);
    const int builds = p.getCompletedBuildCount();
    // 4 m at once: no walk covers it in one step. Built at the next point of the grid.
    set (p, "sourceY", 6.0f);
    play (p, clock, 0.12);
    EXPECT_EQ (p.getCompletedBuildCount(), builds + 1);

    // The same 4 m walked at 2 m/s is followed: no build until it rests.
    const int walked = p.getCompletedBuildCount();
    const auto start = clock;
    play (p, clock, 2.0,
          [&] (std::int64_t t)
          {
              if ((t - start) % 480 < kBlock)
                  set (p, "sourceY", static_cast<float> (6.0 - std::min (4.0, 2.0 * (t - start) / kRate)));
          });
    EXPECT_EQ (p.getCompletedBuildCount(), walked);
    play (p, clock, 0.5);
    EXPECT_EQ (p.getCompletedBuildCount(), walked + 1) << "rebuilt once where it came to rest";
}

TEST (Motion, AJumpServedByARestoreLeavesTheNextWalkFollowed)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    setUp (p);
    std::int64_t clock = 0;
    play (p, clock, 0.55);
    // The source jumps 4 m between two of the render's build points: the audio thread sees the
    // jump; then a restore asks for the room there, which is built for the request.
    set (p, "sourceY", 6.0f);
    play (p, clock, 1.0 / kRate);
    juce::MemoryBlock state;
    p.getStateInformation (state);
    p.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    play (p, clock, 0.5);
    const int builds = p.getCompletedBuildCount();
    const auto start = clock;
    play (p, clock, 0.5,
          [&] (std::int64_t t)
          {
              if ((t - start) % 480 < kBlock)
                  set (p, "sourceY", static_cast<float> (6.0 - 1.5 * (t - start) / kRate));
          });
    EXPECT_EQ (p.getCompletedBuildCount(), builds) << "the walk after the restore is followed, not rebuilt";
}

TEST (Motion, ANaNPositionFromTheHostIsTheDefaultAndNeverReachesTheSound)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    setUp (p);
    std::int64_t clock = 0;
    play (p, clock, 0.3);
    // As a host's normalised value reaches it; JUCE's own clamp lets a NaN through.
    for (const char* id : { "sourceY", "micX", "distance", "dryWet", "outputGain" })
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValue (std::numeric_limits<float>::quiet_NaN());
        parameter->sendValueChangedMessageToListeners (std::numeric_limits<float>::quiet_NaN());
    }
    const auto out = play (p, clock, 0.5);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return std::isfinite (v); }));
    EXPECT_EQ (p.parameters.plain (Param::sourceY), specOf (Param::sourceY).defaultValue);
    EXPECT_TRUE (std::isfinite (p.currentRoomSettings().micX));
}

TEST (Motion, EveryPresetsFollowedReflectionsLandWhereARebuildPutsThem)
{
    // The microphone walks 5 cm (1 m/s) and stands; an impulse then shows the early response
    // the plug-in plays before it rebuilds. Over the followed reflections it must match a
    // room built at the new place far better than the room left where it was. Below 2 kHz,
    // where the builds' rounding of each reflection to a whole sample is not the difference.
    for (int preset = 0; preset < kNumPresets; ++preset)
    {
        SCOPED_TRACE (kPresetKeys[static_cast<std::size_t> (preset)]);
        const auto impulseResponse = [&] (bool walk, float distance)
        {
            BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
            set (p, "presetIndex", static_cast<float> (preset));
            set (p, "dryWet", 1.0f);
            set (p, "distance", distance);
            set (p, "highCut", 2000.0f);
            p.setNonRealtime (true);
            p.prepareToPlay (kRate, kBlock);
            juce::AudioBuffer<float> buffer (2, kBlock);
            juce::MidiBuffer midi;
            std::vector<float> out;
            for (std::int64_t t = 0; t < static_cast<std::int64_t> (0.3 * kRate); t += kBlock)
            {
                const auto walked = std::clamp ((t - 4800.0) / 2400.0, 0.0, 1.0); // 0.1 .. 0.15 s
                if (walk)
                    set (p, "distance", distance + 0.05f * static_cast<float> (walked));
                buffer.clear();
                if (t == static_cast<std::int64_t> (0.2 * kRate) - 64)
                    buffer.setSample (0, 0, 1.0f), buffer.setSample (1, 0, 1.0f);
                p.processBlock (buffer, midi);
                if (t >= static_cast<std::int64_t> (0.2 * kRate) - 64)
                    for (int i = 0; i < kBlock; ++i)
                        out.push_back (buffer.getSample (0, i));
            }
            return out;
        };
        const auto followed = impulseResponse (true, 1.0f);
        const auto left = impulseResponse (false, 1.0f);
        const auto rebuilt = impulseResponse (false, 1.05f);

        // The followed reflections' span: from the first to the last of them at 1.05 m. Each
        // build is scaled to its own peak; the followed ones keep the scale of the room they
        // move in, so the rebuilt room is compared at that scale.
        RoomSettings settings;
        settings.presetIndex = preset;
        settings.distance = 1.0;
        const auto before = *buildRoomResponse (settings, kRate).motion;
        settings.distance = 1.05;
        const auto after = *buildRoomResponse (settings, kRate).motion;
        const auto& delays = after.microphones[0].builtDelay;
        ASSERT_FALSE (delays.empty());
        ASSERT_EQ (before.microphones[0].paths[0].reflections, after.microphones[0].paths[0].reflections);
        const auto scale = before.microphones[0].bandGain[0][4] / after.microphones[0].bandGain[0][4];
        const auto from = static_cast<std::size_t> (*std::min_element (delays.begin(), delays.end()));
        const auto to =
            std::min (rebuilt.size(), static_cast<std::size_t> (*std::max_element (delays.begin(), delays.end()) + 8));
        double followError = 0.0, staticError = 0.0, energy = 0.0;
        for (std::size_t i = from; i < to; ++i)
        {
            energy += std::pow (scale * rebuilt[i], 2.0);
            followError += std::pow (followed[i] - scale * rebuilt[i], 2.0);
            staticError += std::pow (left[i] - scale * rebuilt[i], 2.0);
        }
        std::printf ("%-15s followed %.1f dB, left %.1f dB of the rebuilt room's energy\n",
                     kPresetKeys[static_cast<std::size_t> (preset)], 10.0 * std::log10 (followError / energy),
                     10.0 * std::log10 (staticError / energy));
        EXPECT_LT (followError, 0.05 * energy);
        EXPECT_LT (followError, 0.1 * staticError);
    }
}
