// The convolution engine against zita-convolver on one long room response, stereo at
// 48 kHz: CPU time of the whole process (all threads) per second of audio, the ratio
// ours / zita, the median and the worst single call relative to the block's duration,
// memory per instance, and eight instances run together. zita runs with zero latency
// (smallest partition = block) in synchronous mode, so each call returns complete output;
// both outputs are compared on the same input before anything is timed.
//
//   nuvarel-convolution-bench [SECONDS_OF_AUDIO_PER_CASE] [RESPONSE.wav]
//
// Without a WAV file the response is 20 s long: a direct sound, then noise decaying by
// 120 dB over 3 s, then silence, as the room engine's responses are.

#include "BenchClocks.h"
#include "nuvarel/ConvolutionEngine.h"

#include <zita-convolver.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{
using nuvarel::bench::processCpuSeconds;
using nuvarel::bench::threadCpuSeconds;
using nuvarel::bench::wallSeconds;

constexpr double kRate = 48000.0;
constexpr int kChannels = 2;

std::size_t heapBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

std::vector<float> syntheticRoom()
{
    std::vector<float> h (static_cast<std::size_t> (20.0 * kRate), 0.0f);
    std::mt19937 random (7);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    h[0] = 1.0f;
    const auto decay = static_cast<std::size_t> (3.0 * kRate);
    for (std::size_t i = 200; i < decay; ++i)
        h[i] = 0.3f * uniform (random) * static_cast<float> (std::pow (10.0, -6.0 * static_cast<double> (i) / decay));
    return h;
}

/** First channel of a PCM16 or float32 WAV file, or empty. */
std::vector<float> readWav (const char* path)
{
    std::ifstream file (path, std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    const auto u16 = [&bytes] (std::size_t at)
    {
        std::uint16_t v;
        std::memcpy (&v, bytes.data() + at, 2);
        return v;
    };
    const auto u32 = [&bytes] (std::size_t at)
    {
        std::uint32_t v;
        std::memcpy (&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0
        || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        return {};
    int format = 0, channels = 0, bits = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto size = u32 (at + 4);
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0)
        {
            format = u16 (at + 8);
            channels = u16 (at + 10);
            bits = u16 (at + 22);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0 && channels > 0)
        {
            std::vector<float> h;
            const auto frame = static_cast<std::size_t> (channels * bits / 8);
            for (std::size_t i = at + 8; i + frame <= at + 8 + size && i + frame <= bytes.size(); i += frame)
            {
                if (format == 3 && bits == 32)
                {
                    float v;
                    std::memcpy (&v, bytes.data() + i, 4);
                    h.push_back (v);
                }
                else if (format == 1 && bits == 16)
                {
                    h.push_back (static_cast<std::int16_t> (u16 (i)) / 32768.0f);
                }
                else
                {
                    return {};
                }
            }
            return h;
        }
        at += 8 + size + (size & 1);
    }
    return {};
}

struct Figures
{
    double cpuShare = 0.0; // CPU seconds per second of audio
    double median = 0.0;   // single call / block duration
    double worst = 0.0;
    double worstWall = 0.0;
};

/** Per call: `own` is the calling thread's CPU time (all of our engine's work, none of
    the other processes sharing the cores), `wall` the elapsed time (zita's work runs on
    its own threads, so only the wall clock sees it). */
Figures summarise (std::vector<double>& own, std::vector<double>& wall, double cpu, double audioSeconds,
                   double blockSeconds)
{
    std::sort (own.begin(), own.end());
    std::sort (wall.begin(), wall.end());
    return { cpu / audioSeconds, own[own.size() / 2] / blockSeconds, own.back() / blockSeconds,
             wall.back() / blockSeconds };
}

/** Anything that takes one block of stereo input and gives stereo output. */
class Runner
{
public:
    virtual ~Runner() = default;
    virtual void run (const float* const* in, float* const* out, int count) = 0;
};

class Ours : public Runner
{
public:
    Ours (const std::vector<float>& h, int maxPartition)
    {
        engine.prepare ({ static_cast<int> (20.0 * kRate), kChannels, kChannels, 1024, maxPartition });
        engine.publish (respond (h));
        const float zero[1] = {};
        const float* in[] = { zero, zero };
        float sink[2][1];
        float* out[] = { sink[0], sink[1] };
        engine.process (in, out, 0); // takes the response: heard from the first sample
    }

    std::unique_ptr<const nuvarel::PreparedResponse> respond (const std::vector<float>& h) const
    {
        const float* channels[] = { h.data() };
        return std::make_unique<nuvarel::PreparedResponse> (engine.layout(), channels, 1, static_cast<int> (h.size()));
    }

    void run (const float* const* in, float* const* out, int count) override { engine.process (in, out, count); }

    nuvarel::ConvolutionEngine engine;
};

class Zita : public Runner
{
public:
    Zita (const std::vector<float>& h, int blockSize)
    {
        const auto quantum = static_cast<uint32_t> (blockSize);
        const auto minPart = std::max<uint32_t> (Convproc::MINPART, quantum);
        ok = convolver.configure (kChannels, kChannels, static_cast<uint32_t> (h.size()), quantum, minPart,
                                  Convproc::MAXPART, 0.0f)
             == 0;
        auto data = h;
        for (uint32_t c = 0; ok && c < kChannels; ++c)
            convolver.impdata_create (c, c, 1, data.data(), 0, static_cast<int32_t> (data.size()));
        ok = ok && convolver.start_process (0, 0) == 0;
        // Its partition levels run on threads of their own: wait until they are up.
        for (int i = 0; ok && convolver.state() != Convproc::ST_PROC && i < 100; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }

    ~Zita() override
    {
        convolver.stop_process();
        for (int i = 0; convolver.state() != Convproc::ST_STOP && i < 200; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        convolver.cleanup();
    }

    void run (const float* const* in, float* const* out, int count) override
    {
        for (uint32_t c = 0; c < kChannels; ++c)
            std::memcpy (convolver.inpdata (c), in[c], sizeof (float) * static_cast<std::size_t> (count));
        convolver.process (true); // synchronous: every level finishes within the call
        for (uint32_t c = 0; c < kChannels; ++c)
            std::memcpy (out[c], convolver.outdata (c), sizeof (float) * static_cast<std::size_t> (count));
    }

    bool ok = false;
    Convproc convolver;
};

/** Runs every runner on its own noise for `seconds` of audio, one block each in turn.
    `ownWork`: the runner works on the calling thread, so per-call figures use its CPU
    time; otherwise they use the wall clock. */
Figures measure (const std::vector<Runner*>& runners, int blockSize, double seconds, bool ownWork)
{
    std::vector<std::vector<float>> buffers (4, std::vector<float> (static_cast<std::size_t> (blockSize)));
    const float* in[] = { buffers[0].data(), buffers[1].data() };
    float* out[] = { buffers[2].data(), buffers[3].data() };
    std::mt19937 random (3);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    const auto blocks = static_cast<int> (seconds * kRate / blockSize);
    std::vector<double> own, wall;
    own.reserve (static_cast<std::size_t> (blocks) * runners.size());
    wall.reserve (own.capacity());
    const auto cpuStart = processCpuSeconds();
    for (int b = 0; b < blocks; ++b)
        for (auto* runner : runners)
        {
            for (int c = 0; c < 2; ++c)
                for (auto& v : buffers[static_cast<std::size_t> (c)])
                    v = uniform (random);
            const auto start = wallSeconds();
            const auto startCpu = ownWork ? threadCpuSeconds() : 0.0;
            runner->run (in, out, blockSize);
            const auto elapsed = wallSeconds() - start;
            own.push_back (ownWork ? threadCpuSeconds() - startCpu : elapsed);
            wall.push_back (elapsed);
        }
    const auto cpu = processCpuSeconds() - cpuStart;
    return summarise (own, wall, cpu, blocks * blockSize / kRate, blockSize / kRate);
}

/** Largest difference between the two on the same 2 s of noise, relative to their peak. */
double disagreement (Runner& a, Runner& b, int blockSize)
{
    std::vector<std::vector<float>> buffers (6, std::vector<float> (static_cast<std::size_t> (blockSize)));
    std::mt19937 random (5);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    double peak = 0.0, worst = 0.0;
    for (int block = 0; block < static_cast<int> (2.0 * kRate) / blockSize; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (auto& v : buffers[static_cast<std::size_t> (c)])
                v = uniform (random);
        const float* in[] = { buffers[0].data(), buffers[1].data() };
        float* outA[] = { buffers[2].data(), buffers[3].data() };
        float* outB[] = { buffers[4].data(), buffers[5].data() };
        a.run (in, outA, blockSize);
        b.run (in, outB, blockSize);
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < static_cast<std::size_t> (blockSize); ++i)
            {
                peak = std::max (peak, static_cast<double> (std::abs (buffers[2 + c][i])));
                worst = std::max (worst, static_cast<double> (std::abs (buffers[2 + c][i] - buffers[4 + c][i])));
            }
    }
    return worst / peak;
}

/** Worst call while a new response (of the same room, alternately scaled) arrives every
    `interval` seconds of audio. */
double worstDuringChanges (const std::vector<float>& h, int maxPartition, int blockSize, double seconds,
                           double interval)
{
    Ours ours (h, maxPartition);
    std::vector<std::unique_ptr<const nuvarel::PreparedResponse>> pool;
    auto quieter = h;
    for (auto& v : quieter)
        v *= 0.7f;
    const auto changes = static_cast<int> (seconds / interval);
    for (int i = 0; i < std::min (changes, 8); ++i)
        pool.push_back (ours.respond (i % 2 == 0 ? quieter : h));

    std::vector<float> buffer (static_cast<std::size_t> (4 * blockSize), 0.1f);
    const float* in[] = { buffer.data(), buffer.data() + blockSize };
    float* out[] = { buffer.data() + 2 * blockSize, buffer.data() + 3 * blockSize };
    const auto blocksPerChange = std::max (1, static_cast<int> (interval * kRate / blockSize));
    double worst = 0.0;
    for (int b = 0, published = 0; b < changes * blocksPerChange && published < static_cast<int> (pool.size()); ++b)
    {
        if (b % blocksPerChange == 0)
            ours.engine.publish (std::move (pool[static_cast<std::size_t> (published++)]));
        const auto start = threadCpuSeconds();
        ours.run (in, out, blockSize);
        worst = std::max (worst, threadCpuSeconds() - start);
    }
    return worst / (blockSize / kRate);
}

std::vector<float> trimmed (std::vector<float> h)
{
    while (h.size() > 1 && h.back() == 0.0f)
        h.pop_back();
    return h;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof (argv[1]) : 10.0;
    auto h = argc > 2 ? readWav (argv[2]) : syntheticRoom();
    if (h.empty() || h.size() > static_cast<std::size_t> (20.0 * kRate))
    {
        std::fprintf (stderr, "need a PCM16 or float WAV response of at most 20 s\n");
        return 1;
    }
    const auto heard = trimmed (h);
    const int maxPartition = nuvarel::PartitionLayout::defaultMaxPartition;
    std::printf (
        "response %.2f s (last non-zero sample at %.2f s), stereo in/out, one response on both, 48 kHz,\n"
        "%.0f s of audio per case; CPU = process CPU time (all threads) per second of audio, share of one core;\n"
        "calls relative to the block's duration. zita gets the response up to its last non-zero sample.\n\n",
        h.size() / kRate, heard.size() / kRate, seconds);

    {
        const auto before = heapBytes();
        auto ours = std::make_unique<Ours> (h, maxPartition);
        const auto oursBytes = heapBytes() - before;
        const auto engineBytes = ours->engine.memoryBytes();
        ours.reset();
        const auto beforeZita = heapBytes();
        auto zita = std::make_unique<Zita> (heard, 64);
        const auto zitaBytes = heapBytes() - beforeZita;
        std::printf ("memory per instance (heap, with its response): ours %.1f MB (engine %.1f MB), zita %.1f MB\n\n",
                     oursBytes / 1048576.0, engineBytes / 1048576.0, zitaBytes / 1048576.0);
    }

    std::printf (
        "ours: median and worst call by the calling thread's CPU time (all its work is there), and worst by\n"
        "the wall clock, which also counts preemption by other processes; zita: wall clock (its levels run on\n"
        "threads of their own). 'worst with changes': ours, a new response every 25 ms, thread CPU time.\n\n");
    std::printf ("%5s %4s | %8s %7s %7s %7s | %8s %7s %7s | %6s | %8s | %8s\n", "block", "inst", "ours CPU", "median",
                 "worst", "wall", "zita CPU", "median", "worst", "ratio", "differ", "worst w/");
    std::printf ("%5s %4s | %8s %7s %7s %7s | %8s %7s %7s | %6s | %8s | %8s\n", "", "", "", "", "", "worst", "", "", "",
                 "", "", "changes");
    for (int blockSize : { 64, 256, 1024 })
    {
        for (int instances : { 1, 8 })
        {
            std::vector<std::unique_ptr<Ours>> ours;
            std::vector<std::unique_ptr<Zita>> zitas;
            std::vector<Runner*> oursRunners, zitaRunners;
            for (int i = 0; i < instances; ++i)
            {
                ours.push_back (std::make_unique<Ours> (h, maxPartition));
                oursRunners.push_back (ours.back().get());
                zitas.push_back (std::make_unique<Zita> (heard, blockSize));
                if (! zitas.back()->ok)
                {
                    std::fprintf (stderr, "zita-convolver did not start\n");
                    return 1;
                }
                zitaRunners.push_back (zitas.back().get());
            }
            const double differ = instances == 1 ? disagreement (*ours.front(), *zitas.front(), blockSize) : 0.0;
            const auto a = measure (oursRunners, blockSize, seconds, true);
            const auto b = measure (zitaRunners, blockSize, seconds, false);
            char differText[16] = "";
            char changesText[16] = "";
            if (instances == 1)
            {
                std::snprintf (differText, sizeof (differText), "%.1e", differ);
                std::snprintf (changesText, sizeof (changesText), "%.3f",
                               worstDuringChanges (h, maxPartition, blockSize, 2.0, 0.025));
            }
            std::printf ("%5d %4d | %7.2f%% %7.4f %7.4f %7.3f | %7.2f%% %7.4f %7.3f | %6.2f | %8s | %8s\n", blockSize,
                         instances, a.cpuShare * 100.0, a.median, a.worst, a.worstWall, b.cpuShare * 100.0, b.median,
                         b.worst, a.cpuShare / b.cpuShare, differText, changesText);
            std::fflush (stdout);
        }
    }
    return 0;
}
