// Prints the spatial responses' figures beside their bounds and the build's cost beside the
// microphone pair's, in one run:
//   nuvarel-spatial-probe [--quick]
// --quick leaves out the cost of the two largest rooms.
#include "AmbisonicMicrophone.h"
#include "BinauralHead.h"
#include "EarCues.h"
#include "EarlyLateBlend.h"
#include "SpatialMeasures.h"
#include "SphericalHarmonics.h"

#include "RoomAcoustics.h"
#include "RoomGeometry.h"
#include "RoomPresets.h"

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstring>

using namespace nuvarel;
using namespace nuvarel::measures;

namespace
{
constexpr double kRate = 48000.0;

struct Geometry
{
    const char* name;
    std::array<double, 3> source, mic;
    double yaw, azimuth, elevation;
};

// Each row puts the source and the microphone 1 m from a surface and gives the direction the
// earliest reflection should arrive from. For example, "left wall" has its image 4 m along and 2 m
// across from the microphone, so the azimuth is atan(2/4) = 26.565 degrees. The ceiling rows use
// atan(2/3) = 33.690. The yaw rows subtract the yaw: 26.565 - 90 = -63.435.
const Geometry kGeometries[] = {
    { "left wall", { 10, 1, 5 }, { 14, 1, 5 }, 0, 26.565, 0 },
    { "right wall", { 10, 19, 5 }, { 14, 19, 5 }, 0, -26.565, 0 },
    { "left wall behind", { 14, 1, 5 }, { 10, 1, 5 }, 0, 153.435, 0 },
    { "ceiling", { 10, 10, 9 }, { 13, 10, 9 }, 0, 0, 33.690 },
    { "left wall, yaw +90", { 10, 1, 5 }, { 14, 1, 5 }, 90, -63.435, 0 },
    { "left wall, yaw -30", { 10, 1, 5 }, { 14, 1, 5 }, -30, 56.565, 0 },
};

// Returns the index of the first non-zero sample. An all-zero response also returns 0, the same as
// an arrival at sample 0.
std::size_t firstArrival (const std::vector<double>& ir)
{
    for (std::size_t n = 0; n < ir.size(); ++n)
        if (ir[n] != 0.0)
            return n;
    return 0;
}

// Keeps the fastest of `repeats` wall-clock runs, so that other load on the machine inflates the
// figure as little as possible. With zero repeats the result stays at 1e30.
double secondsOf (const std::function<void()>& work, int repeats)
{
    double best = 1e30;
    for (int i = 0; i < repeats; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Builds one preset's response with its tail. latePart makes two of these with seeds 1 and 2 and
// hands the second to render as the other ear's room.
brevalo::Engine presetEngine (int preset, bool tail, std::uint32_t seed)
{
    RoomSettings settings;
    settings.presetIndex = preset;
    settings.lateTail = tail;
    brevalo::Engine engine;
    engine.room = roomFor (settings, kRate);
    engine.lateTail = tail;
    engine.tailSeed = seed;
    engine.generateIR (settings.imageOrder);
    return engine;
}

// Each row compares two sets of cues. The first set comes from the rendered ears around the first
// arrival; the second comes from the HRTF set's own response at the direction the geometry
// predicts. The printed ILD values are their differences per band.
void earliestReflections (BinauralHead& head)
{
    std::printf (
        "Earliest reflection, 30 x 20 x 10 m, 48 kHz (bounds: ITD 20 us, ILD 1.5 dB, direction 2 deg, gain 1 %%)\n");
    std::printf (
        "%-22s %8s %8s | %9s %9s | ILD heard-set dB 500/1k/2k/4k/8k | ambi dAz dEl, max gain err %% (o1 o2 o3)\n",
        "geometry", "az", "el", "ITD us", "set us");
    for (const auto& g : kGeometries)
    {
        const auto engine = engineFor (30, 20, 10, g.source, g.mic, false);
        const auto start = firstArrival (engine.ir);
        const auto ears = head.render (engine, 8, g.yaw);
        // The window runs from 24 samples before the arrival to 480 after, which is 0.5 ms to 10
        // ms at 48 kHz. It holds the reflection's HRTF and little of what follows.
        const EarCues heard (segment (ears[0], start - 24, start + 480), segment (ears[1], start - 24, start + 480),
                             kRate);
        const auto own = head.hrtf().responses (g.azimuth, g.elevation);
        const EarCues set (own.left, own.right, kRate);
        std::printf ("%-22s %8.2f %8.2f | %9.1f %9.1f |", g.name, g.azimuth, g.elevation, heard.itd() * 1e6,
                     set.itd() * 1e6);
        for (double band : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
            std::printf (" %+5.2f", heard.ild (band) - set.ild (band));
        std::printf (" |");
        for (int order = 1; order <= 3; ++order)
        {
            const AmbisonicMicrophone microphone (order, kRate);
            const auto channels = microphone.render (engine, 8, g.yaw);
            // The read covers 96 samples, 2 ms at 48 kHz, from the first arrival.
            const auto reading = readAmbisonic (channels, start, start + 96);
            const SphericalHarmonics harmonics (order);
            std::vector<double> expected (channels.size());
            harmonics.evaluateAngles (g.azimuth * kPi / 180.0, g.elevation * kPi / 180.0, expected.data());
            double worst = 0.0;
            // Channel 0 is skipped. Channels whose expected harmonic is below 1e-3 are also
            // skipped, since a ratio against a value near zero would swamp the worst error.
            for (std::size_t c = 1; c < channels.size(); ++c)
                if (std::abs (expected[c]) > 1e-3)
                    worst = std::max (worst, std::abs (reading.gains[c] / expected[c] - 1.0));
            // The direction error is printed only for the first order. The gain error is printed
            // for each order from 1 to 3.
            if (order == 1)
                std::printf (" %+.3f %+.3f,", reading.azimuth - g.azimuth, reading.elevation - g.elevation);
            std::printf (" %.4f", worst * 100.0);
        }
        std::printf ("\n");
    }
}

// Seeds 1 and 2 give two tails of the same room. Their late IACC is printed beside the binaural
// render's and the diffuse field's, and only the difference between the binaural render and the
// diffuse field is held against the 0.1 bound.
void latePart (BinauralHead& head, int preset)
{
    const auto engine = presetEngine (preset, true, 1), other = presetEngine (preset, true, 2);
    const auto ears = head.render (engine, 8, 0.0, &other);
    const auto heard = RoomAcoustics::measure (toFloat (ears[0]), toFloat (ears[1]), kRate);
    const auto pair = RoomAcoustics::measure (toFloat (engine.ir), toFloat (other.ir), kRate);
    const auto field = diffuseFieldAtTheEars (head.hrtf(), 1.5, 256);
    const auto diffuse = RoomAcoustics::measure (field[0], field[1], kRate);
    std::printf ("\nLate part, %s with its tail, 48 kHz: IACC 80 ms - end (bound: within 0.1 of the diffuse field, 250 "
                 "Hz-4 kHz)\n",
                 presetRoom (preset).name.c_str());
    std::printf ("%8s %10s %10s %10s %12s\n", "octave", "binaural", "diffuse", "difference", "(two omnis)");
    for (std::size_t b = 0; b < brevalo::kOctaveBands.size(); ++b)
        std::printf ("%8d %10.3f %10.3f %+10.3f %12.3f\n", brevalo::kOctaveBands[b], heard.iaccLate[b],
                     diffuse.iaccLate[b], heard.iaccLate[b] - diffuse.iaccLate[b], pair.iaccLate[b]);

    const auto late = EarlyLateBlend (engine).earlyEnd();
    const auto mono = thirdOctaveLevels (engine.ir, late, kRate);
    const auto left = thirdOctaveLevels (ears[0], late, kRate), right = thirdOctaveLevels (ears[1], late, kRate);
    std::printf ("Late third-octave spectrum, mean of both ears - mono, dB (bound +-2, 100 Hz-10 kHz):\n ");
    double worst = 0.0;
    for (std::size_t k = 0; k < mono.size(); ++k)
    {
        // The two ears' powers are averaged before taking dB. For example, -3 dB and -5 dB give
        // powers 0.501 and 0.316, whose mean is 0.409, or -3.88 dB.
        const double both =
            10.0 * std::log10 (0.5 * (std::pow (10.0, left[k] / 10.0) + std::pow (10.0, right[k] / 10.0)));
        std::printf (" %+.2f", both - mono[k]);
        worst = std::max (worst, std::abs (both - mono[k]));
    }
    // The early part's end is in samples, so 4800 prints as 100.0 ms.
    std::printf ("\n  largest %.2f dB; early part ends %.1f ms\n", worst, late * 1000.0 / kRate);
}

// Each timed job rebuilds its responses, so the binaural and ambisonic figures include the builds.
// Dividing by the pair's time gives the rendering's overhead over what the microphone pair already
// costs.
void cost (BinauralHead& head, int preset)
{
    const auto name = presetRoom (preset).name;
    const int repeats = 3;
    brevalo::Engine a, b;
    const auto build = [&] (brevalo::Engine& e, std::uint32_t seed)
    {
        RoomSettings settings;
        settings.presetIndex = preset;
        settings.lateTail = true;
        e.room = roomFor (settings, kRate);
        e.lateTail = true;
        e.tailSeed = seed;
        e.generateIR (settings.imageOrder);
    };
    const double mono = secondsOf ([&] { build (a, 1); }, repeats);
    const double pair = secondsOf (
        [&]
        {
            build (a, 1);
            build (b, 2);
        },
        repeats);
    std::vector<std::vector<double>> out;
    const double binaural = secondsOf (
        [&]
        {
            build (a, 1);
            build (b, 2);
            out = head.render (a, 8, 0.0, &b);
        },
        repeats);
    const AmbisonicMicrophone third (3, kRate);
    const double ambisonic = secondsOf (
        [&]
        {
            build (a, 1);
            out = third.render (a, 8, 0.0);
        },
        repeats);
    // The size comes from `out` as the ambisonic job last left it. It assumes every channel has
    // the length of the first.
    const double bytes = static_cast<double> (out.size() * out[0].size() * sizeof (float));
    std::printf ("%-16s %6.2f s | mono %7.1f ms | pair %7.1f ms | binaural %7.1f ms (%.2f x pair) | 3rd-order ambi "
                 "%7.1f ms (%.2f x pair), %.1f MB as float\n",
                 name.c_str(), static_cast<double> (a.ir.size()) / kRate, mono * 1e3, pair * 1e3, binaural * 1e3,
                 binaural / pair, ambisonic * 1e3, ambisonic / pair, bytes / 1048576.0);
}
} // namespace

int main (int argc, char** argv)
{
    // "--quick" is recognised only as the first argument.
    const bool quick = argc > 1 && std::strcmp (argv[1], "--quick") == 0;
    HrtfSet set;
    // Loading is timed once rather than as a best of several, since it fills `set` as it runs.
    const double loading = secondsOf ([&] { set = HrtfSet::openDefault (kRate); }, 1);
    if (! set.valid())
    {
        std::printf ("%s\n", set.status().c_str());
        return 1;
    }
    const auto analysing = std::chrono::steady_clock::now();
    // The figure printed as the diffuse-field analysis is the whole time spent constructing
    // BinauralHead.
    BinauralHead head (std::move (set));
    const double analysis = std::chrono::duration<double> (std::chrono::steady_clock::now() - analysing).count();
    std::printf ("%s: %u directions, %d taps at 48 kHz; loading %.0f ms, diffuse-field analysis %.0f ms\n\n",
                 head.hrtf().status().c_str(), head.hrtf().directions(), head.hrtf().length(), loading * 1e3,
                 analysis * 1e3);
    earliestReflections (head);
    latePart (head, 5);
    // With --quick, preset 2's late part is left out.
    if (! quick)
        latePart (head, 2);

    std::printf ("\nBuild cost, tail on, 48 kHz, order 8, best of 3 (machine shared with other builds):\n");
    // With --quick, only preset 1 passes the filter, so the other three rooms' costs are not
    // measured.
    for (int preset : { 1, 5, 2, 9 })
        if (! quick || preset < 2)
            cost (head, preset);
    return 0;
}
