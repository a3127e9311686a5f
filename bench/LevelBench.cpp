// How loud each Response Level law plays the room against its input, over the presets and
// their knobs, and how the Physical law's direct-to-reverberant ratio compares with the
// classical diffuse-field estimate. Builds through the room layer, which gives the
// plug-in's responses sample for sample; prints figures, checks nothing.
//   nuvarel-level-bench [--quick]     (--quick: Size 1 and tail on only)

#include "OctaveBandEnergy.h"
#include "PinkLoudnessSpectrum.h"
#include "RoomAcoustics.h"
#include "RoomPlacement.h"
#include "RoomPresets.h"
#include "RoomResponse.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Every build and every band or loudness measurement runs at this one rate, so the response and
// the filters that measure it agree.
constexpr double kRate = 48000.0;
// Indexed by the same value that loudnessTable writes into responseLevel, so this order is what
// names each printed law.
constexpr const char* kLaws[] = { "Peak", "Physical", "Matched" };

/** The wet path as it plays, against a dry signal of 1 (Physical plays times the distance). */
std::vector<std::vector<float>> wetPath (const nuvarel::RoomResponse& r)
{
    // The left channel always comes first; a right channel is added only when the response has
    // one, so the pair gives two channels and other rooms give one.
    std::vector<std::vector<float>> channels { r.samples };
    if (! r.rightSamples.empty())
        channels.push_back (r.rightSamples);
    // Only a positive playbackDistance scales the samples: at 8 m a sample of 0.01 plays as 0.08.
    // Otherwise the samples are returned as built.
    if (r.level.playbackDistance > 0.0)
        for (auto& c : channels)
            for (auto& s : c)
                s = static_cast<float> (s * r.level.playbackDistance);
    return channels;
}

// For each law, every room in the grid is built and measured, keeping the lowest and highest gain
// with the room that gave each.
void loudnessTable (bool quick)
{
    std::printf ("Wet loudness of pink noise against the input (K-weighted, LU), 48 kHz\n");
    std::printf ("  presets x Size %s x Distance {1, 8, 30 m} x tail %s, and the pair at Size 1 with the tail\n",
                 quick ? "{1}" : "{0.5, 1, 2}", quick ? "{on}" : "{off, on}");
    for (int law = 0; law < 3; ++law)
    {
        // These start beyond any real gain, so the first room measured sets both ends.
        double lowest = 1e9, highest = -1e9;
        std::string lowestRoom, highestRoom;
        int rooms = 0;
        for (int preset = 0; preset < nuvarel::kNumPresets; ++preset)
            for (const double size : quick ? std::vector<double> { 1.0 } : std::vector<double> { 0.5, 1.0, 2.0 })
                for (const double distance : { 1.0, 8.0, 30.0 })
                    for (const int variant : { 0, 1, 2 }) // tail off, tail on, tail on with the pair
                    {
                        // Quick runs skip tail off, and the pair is only built at Size 1. A full
                        // run gives 3 sizes x 3 distances x 2 variants plus 3 pair rooms, 21 per
                        // preset; a quick run gives 6.
                        if ((quick && variant == 0) || (variant == 2 && size != 1.0))
                            continue;
                        nuvarel::RoomSettings s;
                        s.presetIndex = preset;
                        s.roomSize = size;
                        s.distance = distance;
                        s.lateTail = variant > 0;
                        s.micPair = variant == 2;
                        s.responseLevel = law;
                        const auto r = nuvarel::buildRoomResponse (s, kRate);
                        const auto wet = wetPath (r);
                        // pinkLoudnessGainDb takes pointers, and wet outlives this list.
                        std::vector<const std::vector<float>*> channels;
                        for (const auto& c : wet)
                            channels.push_back (&c);
                        const auto gain = bench::pinkLoudnessGainDb (channels, kRate);
                        char name[96];
                        std::snprintf (name, sizeof name, "%s, Size %.1f, %.0f m%s",
                                       nuvarel::kPresetDisplayNames[preset], size, distance,
                                       variant == 0 ? "" : (variant == 1 ? ", tail" : ", tail, pair"));
                        // Strict comparisons keep the first room found when later rooms tie.
                        if (gain < lowest)
                            lowest = gain, lowestRoom = name;
                        if (gain > highest)
                            highest = gain, highestRoom = name;
                        ++rooms;
                    }
        std::printf ("  %-8s %+6.1f to %+6.1f LU over %d rooms (lowest: %s; highest: %s)\n", kLaws[law], lowest,
                     highest, rooms, lowestRoom.c_str(), highestRoom.c_str());
        // A full run is long, so each law's line is flushed as soon as it is done.
        std::fflush (stdout);
    }
}

void directToReverberantTable()
{
    std::printf ("\nPhysical: direct-to-reverberant energy ratio against (r_c / r)^2, r_c = 0.057 sqrt (V / T60),\n"
                 "with the tail, per octave (the dry path is the direct sound)\n");
    std::printf ("  %-14s %6s %6s | %8s %8s %7s | %8s %8s %7s | %s\n", "room", "r (m)", "r_c", "500 Hz", "theory",
                 "diff", "1 kHz", "theory", "diff", "500 Hz: T60 (Eyring), the response's EDT and T30");
    for (const int preset : { 2, 3, 6, 7, 8, 9 })
        for (const double distance : { 2.0, 8.0, 20.0 })
        {
            nuvarel::RoomSettings s;
            s.presetIndex = preset;
            s.distance = distance;
            s.lateTail = true;
            s.responseLevel = 1;
            const auto r = nuvarel::buildRoomResponse (s, kRate);
            const auto wet = wetPath (r);
            // The volume is taken as the box of the room's three dimensions.
            const double volume = r.room.length * r.room.width * r.room.height;
            // The distance the Physical law plays at is used as r.
            const double direct = r.level.playbackDistance;
            std::printf ("  %-14s %6.1f", nuvarel::kPresetDisplayNames[preset], direct);
            for (const std::size_t band : { 3, 4 }) // 500 Hz, 1 kHz
            {
                const std::vector<float> impulse { 1.0f };
                // The unit impulse stands for the dry path, so this is direct over reverberant
                // energy in dB, measured on the left channel only.
                const double model = 10.0
                                     * std::log10 (bench::octaveBandEnergy (impulse, band, kRate)
                                                   / bench::octaveBandEnergy (wet[0], band, kRate));
                const double t60 = r.figures.bandRt60[band];
                // With V = 1000 and T60 = 2 s this gives 0.057 x sqrt(500), about 1.27 m.
                const double critical = 0.057 * std::sqrt (volume / t60);
                // This is 10 log10 of (r_c / r)^2. At r = 8 m and r_c = 1.27 m it comes to about
                // -16 dB.
                const double theory = 20.0 * std::log10 (critical / direct);
                // The r_c column is printed once, from the 500 Hz band.
                if (band == 3)
                    std::printf (" %6.2f |", critical);
                std::printf (" %+7.1f  %+7.1f  %+6.1f |", model, theory, model - theory);
            }
            // Only the left channel is measured, and only its 500 Hz EDT and T30 are printed.
            const auto measured = nuvarel::RoomAcoustics::measure (r.samples, {}, kRate);
            std::printf (" %.2f s, %.2f s, %.2f s\n", r.figures.bandRt60[3], measured.edt[3], measured.t30[3]);
            std::fflush (stdout);
        }
}
} // namespace

/** Where the departure starts: the image field alone (order 15, no tail) over its first
    150 ms against the diffuse field's energy over the same time, E (1 - exp (-13.8 t / T60)). */
void earlyEnergyTable()
{
    std::printf ("\nThe image field alone (order 15, no tail), energy over its first 150 ms at 500 Hz against\n"
                 "diffuse theory over the same time, Distance 8 m:\n");
    for (const int preset : { 2, 3, 6, 7, 8, 9 })
    {
        nuvarel::RoomSettings s;
        s.presetIndex = preset;
        s.imageOrder = 15;
        s.responseLevel = 1;
        const auto r = nuvarel::buildRoomResponse (s, kRate);
        // Only the first channel is kept.
        auto wet = wetPath (r)[0];
        const auto direct = r.level.playbackDistance;
        // Cut at the direct sound's arrival plus 150 ms at 343 m/s. At 8 m that is (0.0233 + 0.15)
        // x 48000, or 8319 samples. A response that is already shorter stays whole.
        wet.resize (std::min (wet.size(), static_cast<std::size_t> ((direct / 343.0 + 0.15) * kRate)));
        const std::vector<float> impulse { 1.0f };
        // This is the inverse of the other table's ratio: reverberant over direct energy.
        const double model =
            10.0 * std::log10 (bench::octaveBandEnergy (wet, 3, kRate) / bench::octaveBandEnergy (impulse, 3, kRate));
        const double volume = r.room.length * r.room.width * r.room.height;
        const double t60 = r.figures.bandRt60[3];
        const double critical = 0.057 * std::sqrt (volume / t60);
        // The diffuse part builds up as 1 - exp(-13.8 t / T60), and 13.8 is about ln(10^6), the 60
        // dB decay. At T60 = 2 s the factor is 0.645, about -1.9 dB.
        const double theory =
            20.0 * std::log10 (direct / critical) + 10.0 * std::log10 (1.0 - std::exp (-13.8 * 0.15 / t60));
        std::printf ("  %-14s model %+6.1f dB, theory %+6.1f dB, difference %+5.1f dB\n",
                     nuvarel::kPresetDisplayNames[preset], model, theory, model - theory);
    }
}

/** What the engine's band filters pass of one reflection, at 500 Hz: an impulse through the
    eight octaves' filters, summed as the engine sums them, against the impulse itself. */
void bandFilterShare()
{
    nuvarel::RoomSettings s;
    s.presetIndex = 2;
    const auto r = nuvarel::buildRoomResponse (s, kRate);
    const auto& bands = r.motion->bands;
    // A quarter second, 12000 samples, leaves room for the filters' ring.
    std::vector<float> summed (static_cast<std::size_t> (kRate / 4), 0.0f);
    for (std::size_t b = 0; b < 8; ++b)
    {
        // Bands with no positive reflection factor add nothing to the sum.
        if (bands.reflectionFactor[b] <= 0.0)
            continue;
        // Each band's sections are copied, so filtering here leaves the response's own filter
        // state untouched.
        auto sections = bands.sections[b];
        for (std::size_t n = 0; n < summed.size(); ++n)
        {
            double v = n == 0 ? 1.0 : 0.0;
            for (int k = 0; k < bands.numSections; ++k)
            {
                auto& q = sections[static_cast<std::size_t> (k)];
                // Cascaded transposed direct-form-II biquads, the same recursion octaveBandEnergy
                // runs.
                const double y = q.b0 * v + q.z1;
                q.z1 = q.b1 * v - q.a1 * y + q.z2;
                q.z2 = q.b2 * v - q.a2 * y;
                v = y;
            }
            // Every band is added with equal weight; the reflection factors only decide which
            // bands take part.
            summed[n] += static_cast<float> (v);
        }
    }
    const std::vector<float> impulse { 1.0f };
    // This compares the summed output's 500 Hz octave energy with that of the impulse itself.
    std::printf (
        "\nOne reflection through the engine's eight band filters, summed, at 500 Hz: %+.1f dB against\n"
        "the reflection itself (Stage)\n",
        10.0 * std::log10 (bench::octaveBandEnergy (summed, 3, kRate) / bench::octaveBandEnergy (impulse, 3, kRate)));
}

int main (int argc, char** argv)
{
    // Only the first argument is looked at; anything else gives the full run.
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    loudnessTable (quick);
    directToReverberantTable();
    earlyEnergyTable();
    bandFilterShare();
    return 0;
}
