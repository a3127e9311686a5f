// What a moving source or microphone sounds like and costs, measured through the plug-in.
//  1. A 1 kHz sine, fully wet, after the response's whole length of warm-up; a position moves
//     at a steady speed with a new value every 10 ms (as automation or an OSC sender gives it).
//     Over one second of the movement (Blackman-Harris window): the energy outside 1 kHz
//     +-20 Hz against the energy inside. Every reflection's own Doppler shift stays inside.
//  2. One reflection alone (the moving part of the renderer with a single path): the
//     frequency of its sine against the Doppler prediction f (1 - dl/dt / c).
//  1b. The same with a real OSC sender on loopback at 100 Hz (source Y 1 -> 7 m in equal steps),
//     the message thread dispatching as a host's does and the audio thread paced in real time:
//     the values reach the audio thread at whatever block follows their arrival.
//  3. The cost of one source moving at 100 updates a second in Concert Hall (order 8) at
//     48 kHz, paced in real time: the CPU of the whole process (worker included) per second
//     of audio, beside the same room at rest, and the audio thread's worst call.
//
//   nuvarel-motion-bench

#include "BenchClocks.h"
#include "BrevaloRoomProcessor.h"
#include "MovingReflections.h"
#include "ParameterAccess.h"
#include "RoomResponse.h"
#include "SineSpectrum.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>
#include <vector>

using namespace nuvarel;

// JUCE's own message pump for Linux; the public one only exists where modal loops are allowed.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using bench::kPi;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr double kUpdateSeconds = 0.01;
constexpr double kLeadSeconds = 0.3;    // movement before the measured second
constexpr double kMeasureSeconds = 1.0; // the analysed stretch

enum class Mover
{
    none,
    sourceY,
    micY,
    distance
};

struct MotionCase
{
    const char* name;
    Mover mover;
    double speed; // m/s
    bool tail;
    bool pair;
};

/** Both channels of `buffer`: the 1 kHz sine from sample `start` on. */
void fillSine (juce::AudioBuffer<float>& buffer, std::int64_t start)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto v =
            static_cast<float> (0.25 * std::sin (2.0 * kPi * 1000.0 * static_cast<double> (start + i) / kRate));
        buffer.setSample (0, i, v);
        buffer.setSample (1, i, v);
    }
}

double measureMotion (const MotionCase& c, float responseLevel)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    setParamPlain (p.apvts, "responseLevel", responseLevel);
    const bool expert = c.mover != Mover::distance;
    setParamPlain (p.apvts, "presetIndex", 2.0f); // Concert Hall
    setParamPlain (p.apvts, "expertMode", expert ? 1.0f : 0.0f);
    setParamPlain (p.apvts, "distance", 4.0f);
    setParamPlain (p.apvts, "lateTail", c.tail ? 1.0f : 0.0f);
    setParamPlain (p.apvts, "micPair", c.pair ? 1.0f : 0.0f);
    setParamPlain (p.apvts, "dryWet", 1.0f);
    setParamPlain (p.apvts, "sourceY", 1.5f);
    setParamPlain (p.apvts, "micY", 1.5f);
    p.setNonRealtime (true);
    p.prepareToPlay (kRate, kBlock);

    const double warmUp = p.latestFigures().lengthSeconds + 0.5;
    const auto warmSamples = static_cast<std::int64_t> (warmUp * kRate);
    const auto moveSamples = static_cast<std::int64_t> ((kLeadSeconds + kMeasureSeconds) * kRate);
    const auto measureFrom = warmSamples + static_cast<std::int64_t> (kLeadSeconds * kRate);
    const auto measureCount = static_cast<std::int64_t> (kMeasureSeconds * kRate);
    const auto updateEvery = static_cast<std::int64_t> (kUpdateSeconds * kRate);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<float> out;
    out.reserve (static_cast<std::size_t> (measureCount));
    std::int64_t nextUpdate = warmSamples;
    for (std::int64_t t = 0; t < warmSamples + moveSamples; t += kBlock)
    {
        if (t >= nextUpdate && c.mover != Mover::none)
        {
            const double moved = c.speed * static_cast<double> (t - warmSamples) / kRate;
            const char* id = c.mover == Mover::sourceY ? "sourceY" : (c.mover == Mover::micY ? "micY" : "distance");
            const double start = c.mover == Mover::distance ? 4.0 : 1.5;
            setParamPlain (p.apvts, id, static_cast<float> (start + moved));
            nextUpdate += updateEvery;
        }
        fillSine (buffer, t);
        p.processBlock (buffer, midi);
        for (int i = 0; i < kBlock; ++i)
            if (t + i >= measureFrom && t + i < measureFrom + measureCount)
                out.push_back (buffer.getSample (0, i));
    }
    return bench::spuriousDb (out, 1000.0, kRate);
}

/** One reflection's sine through the moving renderer alone: the measured frequency and the
    predicted one. The room is large, the source and the microphone near the front wall and
    the source moves straight away from it, so that reflection's length grows at the speed. */
std::pair<double, double> dopplerOfOneReflection (double speed, double carrier)
{
    RoomSettings settings;
    settings.expertMode = true;
    settings.length = settings.width = settings.height = 60.0;
    settings.sourceX = 2.0;
    settings.micX = 1.0;
    settings.sourceY = settings.micY = 30.0;
    settings.sourceZ = settings.micZ = 30.0;
    auto response = buildRoomResponse (settings, kRate);
    auto anchor = std::make_shared<MotionAnchor> (*response.motion);
    // Keep the front wall's reflection only: image at -sourceX, growing with sourceX.
    auto& mic = anchor->microphones[0];
    std::size_t keep = 0;
    for (std::size_t i = 0; i < mic.paths.size(); ++i)
        if (mic.paths[i].reflections == 1 && mic.paths[i].sign[0] < 0.0 && mic.paths[i].base[0] == 0.0)
            keep = i;
    mic.paths = { mic.paths[keep] };
    mic.bandGain = { mic.bandGain[keep] };
    mic.builtDelay = { mic.builtDelay[keep] };
    mic.builtLength = { mic.builtLength[keep] };

    ConvolutionEngine engine;
    ConvolutionEngine::Config config;
    config.maxResponseLength = 4096;
    engine.prepare (config);
    std::vector<float> unit (1, 0.0f);
    const float* one[] = { unit.data() };
    engine.publish (std::make_unique<PreparedResponse> (engine.layout(), one, 1, 1), 1);
    MovingReflections moving;
    moving.prepare (kRate, kBlock, 1);
    moving.publish (anchor, 1);

    const auto total = static_cast<std::int64_t> ((kLeadSeconds + kMeasureSeconds) * kRate);
    const auto updateEvery = static_cast<std::int64_t> (kUpdateSeconds * kRate);
    std::vector<float> in (kBlock), wet (kBlock), out;
    std::int64_t nextUpdate = 0;
    for (std::int64_t t = 0; t < total; t += kBlock)
    {
        if (t >= nextUpdate)
        {
            settings.sourceX = 2.0 + speed * static_cast<double> (t) / kRate;
            nextUpdate += updateEvery;
        }
        for (int i = 0; i < kBlock; ++i)
            in[static_cast<std::size_t> (i)] =
                static_cast<float> (std::sin (2.0 * kPi * carrier * static_cast<double> (t + i) / kRate));
        const float* inputs[] = { in.data() };
        float* outputs[] = { wet.data() };
        std::fill (wet.begin(), wet.end(), 0.0f);
        engine.process (inputs, outputs, kBlock); // the convolution first, as the plug-in runs them
        std::fill (wet.begin(), wet.end(), 0.0f);
        moving.process (inputs, outputs, kBlock, settings, engine);
        for (int i = 0; i < kBlock; ++i)
            if (t + i >= static_cast<std::int64_t> (kLeadSeconds * kRate))
                out.push_back (wet[static_cast<std::size_t> (i)]);
    }
    // The renderer's output is the moving reflection minus the built one (at the carrier):
    // the peak away from the carrier is the moving one.
    const double predicted = carrier * (1.0 - speed / 343.0);
    const auto windowed = bench::blackmanHarrisWindowed (out);
    double best = predicted, bestPower = -1.0;
    for (double hz = predicted - 0.05 * predicted; hz <= predicted + 0.05 * predicted; hz += 0.05)
    {
        if (std::abs (hz - carrier) < 8.0)
            continue;
        const double power = bench::powerAt (windowed, hz, kRate);
        if (power > bestPower)
        {
            bestPower = power;
            best = hz;
        }
    }
    return { best, predicted };
}

/** Section 1b at `block` samples: the spurious energy over one second of the movement. */
double measureOscMotion (int block)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::on);
    if (! p.isOscConnected())
        return std::numeric_limits<double>::quiet_NaN();
    setParamPlain (p.apvts, "presetIndex", 2.0f);
    setParamPlain (p.apvts, "expertMode", 1.0f);
    setParamPlain (p.apvts, "dryWet", 1.0f);
    setParamPlain (p.apvts, "sourceY", 1.0f);
    setParamPlain (p.apvts, "micY", 1.5f);
    p.prepareToPlay (kRate, block);

    const double warmUp = p.latestFigures().lengthSeconds + 0.5;
    const auto moveFrom = static_cast<std::int64_t> (warmUp * kRate);
    const auto measureFrom = moveFrom + static_cast<std::int64_t> (kLeadSeconds * kRate);
    const auto end = measureFrom + static_cast<std::int64_t> (kMeasureSeconds * kRate);
    std::atomic<bool> startSending { false }, done { false };
    std::vector<float> out;
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            const double blockSeconds = block / kRate;
            double wallStart = 0.0;
            for (std::int64_t t = 0; t < end; t += block)
            {
                fillSine (buffer, t);
                p.processBlock (buffer, midi);
                for (int i = 0; i < block; ++i)
                    if (t + i >= measureFrom && t + i < end)
                        out.push_back (buffer.getSample (0, i));
                if (t + block >= moveFrom && ! startSending)
                {
                    // From here on in real time: the sender and the blocks share one clock.
                    startSending = true;
                    wallStart = bench::wallSeconds() - static_cast<double> (t + block - moveFrom) / kRate;
                }
                if (startSending)
                {
                    const double due = wallStart + static_cast<double> (t + block - moveFrom) / kRate + blockSeconds;
                    const double wait = due - bench::wallSeconds();
                    if (wait > 0.0)
                        std::this_thread::sleep_for (std::chrono::duration<double> (wait));
                }
            }
            done = true;
        });
    std::thread sender (
        [&]
        {
            while (! startSending && ! done)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            juce::OSCSender osc;
            if (! osc.connect ("127.0.0.1", 9001))
                return;
            const auto start = std::chrono::steady_clock::now();
            for (int k = 0; ! done && k < 600; ++k)
            {
                std::this_thread::sleep_until (start + std::chrono::milliseconds (10 * k));
                osc.send ("/brevalo/vemtar/source", 3.0f, static_cast<float> (1.0 + 0.01 * k), 1.5f);
            }
        });
    // The message thread, as a host runs it: OSC arrives there and is applied to the parameters.
    while (! done)
    {
        while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        {
        }
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }
    audio.join();
    sender.join();
    return bench::spuriousDb (out, 1000.0, kRate);
}

struct Cost
{
    double coreShare = 0.0;  // process CPU per second of audio
    double audioShare = 0.0; // the audio thread's own, in the calls
    double worstBlock = 0.0;
};

Cost measureCost (bool moving, double seconds)
{
    BrevaloRoomProcessor p (BrevaloRoomProcessor::OscListening::off);
    setParamPlain (p.apvts, "presetIndex", 2.0f);
    setParamPlain (p.apvts, "distance", 4.0f);
    setParamPlain (p.apvts, "dryWet", 1.0f);
    p.prepareToPlay (kRate, kBlock);
    // The idle worker measures the new room's acoustics once: a cost of its arrival, not of
    // playing it or of a movement, so the clocks start after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! p.latestFigures().acoustics.measured && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const auto blocks = static_cast<std::int64_t> (seconds * kRate / kBlock);
    const auto updateEvery = static_cast<std::int64_t> (kUpdateSeconds * kRate);
    const double blockSeconds = kBlock / kRate;
    Cost cost;
    const double cpuStart = bench::processCpuSeconds();
    const double wallStart = bench::wallSeconds();
    std::int64_t nextUpdate = 0;
    for (std::int64_t b = 0; b < blocks; ++b)
    {
        const auto t = b * kBlock;
        if (moving && t >= nextUpdate)
        {
            // Back and forth between 4 and 7 m at 1.5 m/s.
            const double s = std::fmod (1.5 * static_cast<double> (t) / kRate, 6.0);
            setParamPlain (p.apvts, "distance", static_cast<float> (4.0 + (s < 3.0 ? s : 6.0 - s)));
            nextUpdate += updateEvery;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (c, i, 0.1f * std::sin (0.05f * static_cast<float> (t + i)));
        const double before = bench::threadCpuSeconds();
        p.processBlock (buffer, midi);
        const double call = bench::threadCpuSeconds() - before;
        cost.audioShare += call / seconds;
        cost.worstBlock = std::max (cost.worstBlock, call / blockSeconds);
        // Paced as a host plays it, so the worker sees the movement at its real speed.
        const double due = wallStart + static_cast<double> (b + 1) * blockSeconds;
        const double wait = due - bench::wallSeconds();
        if (wait > 0.0)
            std::this_thread::sleep_for (std::chrono::duration<double> (wait));
    }
    cost.coreShare = (bench::processCpuSeconds() - cpuStart) / seconds;
    return cost;
}
} // namespace

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    std::printf ("1. A 1 kHz sine, fully wet, position moving (a new value every 10 ms), 48 kHz, 64-sample blocks.\n"
                 "   Energy outside 1 kHz +-20 Hz over the energy inside (goal <= -60 dB while moving), under\n"
                 "   each Response Level law:\n\n   %-52s %8s %8s %8s\n",
                 "", "Peak", "Physical", "Matched");
    const MotionCase cases[] = {
        { "nothing moves (expert room, tail)", Mover::none, 0.0, true, false },
        { "source Y, 1.5 m/s, expert room", Mover::sourceY, 1.5, false, false },
        { "source Y, 1.5 m/s, expert room, tail", Mover::sourceY, 1.5, true, false },
        { "source Y, 5 m/s, expert room, tail", Mover::sourceY, 5.0, true, false },
        { "source Y, 5 m/s, expert room, tail, pair", Mover::sourceY, 5.0, true, true },
        { "mic Y, 1.5 m/s, expert room, tail", Mover::micY, 1.5, true, false },
        { "mic Y, 5 m/s, expert room, tail, pair", Mover::micY, 5.0, true, true },
        { "Distance 4 m on, 1.5 m/s, Concert Hall", Mover::distance, 1.5, false, false },
        { "Distance 4 m on, 1.5 m/s, Concert Hall, tail", Mover::distance, 1.5, true, false },
        { "Distance 4 m on, 5 m/s, Concert Hall, tail, pair", Mover::distance, 5.0, true, true },
    };
    for (const auto& c : cases)
    {
        std::printf ("   %-52s", c.name);
        for (const float law : { 0.0f, 1.0f, 2.0f })
            std::printf (" %8.1f", measureMotion (c, law));
        std::printf (" dB\n");
        std::fflush (stdout);
    }

    std::printf (
        "\n1b. A real OSC sender on loopback, /brevalo/vemtar/source at 100 Hz (source Y 1 -> 7 m, 1 m/s), the\n"
        "   message thread dispatching, the audio paced in real time, Concert Hall in expert geometry:\n\n");
    for (const int block : { 64, 256, 1024 })
        std::printf ("   %4d-sample blocks %8.1f dB\n", block, measureOscMotion (block));

    std::printf ("\n2. One reflection alone (60 m room, source moving away from the front wall), its sine's\n"
                 "   frequency against f (1 - v/c) (goal: within 1 %%):\n\n");
    for (const double speed : { 1.5, 5.0 })
        for (const double carrier : { 4000.0, 8000.0 })
        {
            const auto [measured, predicted] = dopplerOfOneReflection (speed, carrier);
            std::printf ("   %4.1f m/s, %5.0f Hz: measured %9.2f Hz, predicted %9.2f Hz, error %.3f %%\n", speed,
                         carrier, measured, predicted, 100.0 * std::abs (measured - predicted) / predicted);
        }

    std::printf ("\n3. Cost, Concert Hall (order 8), 48 kHz, 64-sample blocks, Distance moving at 1.5 m/s with 100\n"
                 "   updates a second, paced in real time for 4 s once the worker has measured the room's acoustics\n"
                 "   (goal: <= 5 %% of a core in total, worst call <= 0.25 block):\n\n");
    const auto still = measureCost (false, 4.0);
    const auto moving = measureCost (true, 4.0);
    std::printf ("   at rest: %5.2f %% of a core (audio thread %5.2f %%), worst call %.3f block\n",
                 100.0 * still.coreShare, 100.0 * still.audioShare, still.worstBlock);
    std::printf ("   moving:  %5.2f %% of a core (audio thread %5.2f %%), worst call %.3f block; the movement's own "
                 "share: %.2f %%\n",
                 100.0 * moving.coreShare, 100.0 * moving.audioShare, moving.worstBlock,
                 100.0 * (moving.coreShare - still.coreShare));
    return 0;
}
