// The Response Level laws: a matched room is as loud as its input whatever the room, and a
// physical one keeps its reverberant field as the direct sound falls with the distance.

#include "OctaveBandEnergy.h"
#include "PinkLoudnessSpectrum.h"
#include "RoomResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
nuvarel::RoomSettings room (int preset, double size, double distance, bool tail, bool pair, int law)
{
    nuvarel::RoomSettings s;
    s.presetIndex = preset;
    s.roomSize = size;
    s.distance = distance;
    s.lateTail = tail;
    s.micPair = pair;
    s.responseLevel = law;
    return s;
}
} // namespace

TEST (ResponseLevel, MatchedPlaysEveryRoomAsLoudAsItsInput)
{
    struct Case
    {
        const char* name;
        nuvarel::RoomSettings settings;
        double rate;
        double peakGainDb; // below it the Peak law plays this room (it is much louder)
    };
    const Case cases[] = {
        { "Studio A, Size 0.5, 1 m", room (0, 0.5, 1.0, false, false, 2), 48000.0, 5.0 },
        { "Concert Hall, Size 2, 30 m, tail", room (2, 2.0, 30.0, true, false, 2), 48000.0, 20.0 },
        { "Bathroom, 8 m, tail, pair", room (4, 1.0, 8.0, true, true, 2), 48000.0, 5.0 },
        { "Church, 8 m, tail, pair at 96 kHz", room (8, 1.0, 8.0, true, true, 2), 96000.0, 15.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto matched = nuvarel::buildRoomResponse (c.settings, c.rate);
        auto peakSettings = c.settings;
        peakSettings.responseLevel = 0;
        const auto peak = nuvarel::buildRoomResponse (peakSettings, c.rate);
        const auto loudness = [&] (const nuvarel::RoomResponse& r)
        {
            std::vector<const std::vector<float>*> channels { &r.samples };
            if (! r.rightSamples.empty())
                channels.push_back (&r.rightSamples);
            return bench::pinkLoudnessGainDb (channels, c.rate);
        };
        EXPECT_NEAR (loudness (matched), 0.0, 0.5);
        EXPECT_GT (loudness (peak), c.peakGainDb);
        // The same room, only quieter: the law scales and shapes nothing.
        const double scale = matched.samples[matched.samples.size() / 3] / peak.samples[peak.samples.size() / 3];
        for (std::size_t n = 0; n < peak.samples.size(); n += 997)
            EXPECT_NEAR (matched.samples[n], peak.samples[n] * scale, 1e-6 * std::abs (scale) + 1e-12);
    }
}

// Diffuse-field theory: the reverberant energy is the same everywhere in the room, so the
// direct-to-reverberant ratio falls 20 dB from 2 m to 20 m (the peak rule scales each room
// to its own peak instead).
TEST (ResponseLevel, PhysicalKeepsTheReverberantFieldAsTheDirectSoundFalls)
{
    for (const int preset : { 2, 8, 9 }) // Concert Hall, Church, Warehouse
    {
        SCOPED_TRACE (nuvarel::kPresetDisplayNames[static_cast<std::size_t> (preset)]);
        const auto directToReverberantDb = [&] (double distance)
        {
            const auto r = nuvarel::buildRoomResponse (room (preset, 1.0, distance, true, false, 1), 48000.0);
            std::vector<float> wet (r.samples);
            for (auto& s : wet)
                s = static_cast<float> (s * r.level.playbackDistance);
            const std::vector<float> dry { 1.0f };
            return 10.0
                   * std::log10 (bench::octaveBandEnergy (dry, 3, 48000.0) / bench::octaveBandEnergy (wet, 3, 48000.0));
        };
        EXPECT_NEAR (directToReverberantDb (2.0) - directToReverberantDb (20.0), 20.0, 3.0) << "500 Hz";
    }
}
