#pragma once
// What the convolution and audio-path benchmarks share: they play a subject (our engine, or
// the plug-in's processBlock) and zita-convolver on the same response and the same input,
// and print, per sample rate, block size and response, the figures a host cares about.
//
// Why it is done this way:
// - Every timed call runs after more input history than the longest response the plug-in
//   can play, so every partition of the response has input under it (a cold start, or a
//   room that has fallen silent, makes most partitions free and flatters everybody).
// - The input is noise that depends only on (channel, sample index). A runner that plays
//   samples a..b therefore hears the same signal however it cuts its blocks: the subject
//   warms up in large untimed blocks (its output does not depend on the cutting), zita
//   warms up over exactly the history the subject heard before its timed run, and both
//   outputs can be compared sample for sample at the end of it.
// - "changes": the room changes every kChangeInterval of audio. The audio clock stops
//   while the new response is made (the plug-in's worker builds it, or the bench's own
//   worker thread prepares it on another core), so every change lands at a known call;
//   that call and the cross-fade after it are timed like any other. The process CPU of the
//   stopped stretches (the room builds) is left out: it is the worker's, not the audio path's.
// - The figures per call are the audio thread's own CPU time (CLOCK_THREAD_CPUTIME_ID), which
//   other programs on the machine cannot inflate, and, for the worst call, the wall clock
//   too. On a virtual machine, time its host takes from the virtual CPU counts as the
//   thread's too, and gives single calls of many times their cost at random. So a twin
//   instance, made and fed alike, plays the same changes over the same stretch of input a
//   second time: each call's work is the same in both passes, and the lesser of its two
//   times is the call's own cost. The worst of those ("repeated") is checked against the
//   goal; the first pass's worst is printed beside it. zita works on threads of its own while the caller waits (synchronous mode), so its
//   calls are timed by the wall clock; its CPU share counts those threads.

#include "BenchClocks.h"

#include <zita-convolver.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nuvarel::bench
{
/** Untimed warm-up runs in blocks this large (the plug-in is prepared for it). */
inline constexpr int kWarmUpBlock = 4096;
/** Input history before anything is timed: more than the plug-in's longest response
    (20.25 s with its longest pre-delay), so every case runs with its response's whole length
    of history, whatever the room. */
inline constexpr double kHistorySeconds = 21.0;
/** Audio between two changes of room in the "changes" case. */
inline constexpr double kChangeInterval = 0.25;
inline constexpr int kChannels = 2;

/** Heap in use by the whole process, every arena and mapped block included. */
inline std::size_t heapBytes()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

/** White noise in [-0.5, 0.5): a function of channel and absolute sample index only. */
inline float noise (int channel, std::int64_t index) noexcept
{
    // splitmix64 of the pair: cheap, and no state to keep in step between runners.
    auto x = static_cast<std::uint64_t> (index) * 2u + static_cast<std::uint64_t> (channel) + 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return static_cast<float> (x >> 40) * (1.0f / 16777216.0f) - 0.5f;
}

/** A response as both sides play it: `left` for output 0, `right` for output 1 (empty: `left`
    for both). With `inputsMixed` output c hears the mean of the inputs, as the plug-in's
    microphone pair does; otherwise output c hears input c. */
struct ResponseUnderTest
{
    std::string name;        // short, for the table: "dense", "default"
    std::string description; // for the section header
    std::vector<float> left, right;
    bool inputsMixed = false;
};

/** The subject's input for `count` samples from `start`, as zita must hear it too. */
inline void fillInput (float* const* channels, std::int64_t start, int count, bool mixed)
{
    for (int i = 0; i < count; ++i)
    {
        const auto a = noise (0, start + i), b = noise (1, start + i);
        channels[0][i] = mixed ? 0.5f * (a + b) : a;
        channels[1][i] = mixed ? 0.5f * (a + b) : b;
    }
}

/** What a benchmark runs against zita. */
class Subject
{
public:
    virtual ~Subject() = default;
    /** Puts `count` (at most kWarmUpBlock) samples of noise() from sample `start` in its
        input, untimed. */
    virtual void fill (std::int64_t start, int count) = 0;
    /** Plays what fill() put there, leaving the output where output() finds it. */
    virtual void process (int count) = 0;
    virtual const float* output (int channel) const = 0;
    /** Between calls, untimed: switches to the other of its two rooms and returns once the
        new response waits for the next process() call. False if it never arrived. */
    virtual bool changeRoom() = 0;
    /** Bytes its convolution holds for delay lines and work areas, responses excluded. */
    virtual std::size_t engineBytes() const = 0;
    /** Untimed, before each steady run: returns once the work a room's arrival sets off in
        the background (the plug-in's worker measuring its acoustics) is done, so that a
        steady run measures playing the room, not its arrival. */
    virtual void settle() {}
};

/** zita-convolver with zero latency where it can (smallest partition = block; its floor is
    64 samples, and a 32-sample block then runs 96 samples late), in synchronous mode:
    every partition level finishes inside the call, so the output is complete when it
    returns. Heap use is measured around construction. */
class ZitaReference
{
public:
    ZitaReference (const ResponseUnderTest& response, int blockSize)
        : block (blockSize),
          mixed (response.inputsMixed)
    {
        const auto before = heapBytes();
        // zita needs only what sounds: the response up to its last non-zero sample.
        const auto left = trimmed (response.left);
        const auto right = trimmed (response.right);
        const auto length = std::max (left.size(), right.size());
        const auto quantum = static_cast<uint32_t> (blockSize);
        const auto minPart = std::max<uint32_t> (Convproc::MINPART, quantum);
        ok = convolver.configure (kChannels, kChannels, static_cast<uint32_t> (length), quantum, minPart,
                                  Convproc::MAXPART, 0.0f)
             == 0;
        if (ok)
        {
            convolver.impdata_create (0, 0, 1, const_cast<float*> (left.data()), 0, static_cast<int32_t> (left.size()));
            if (right.empty())
                convolver.impdata_link (0, 0, 1, 1); // one response for both, stored once (as ours does)
            else
                convolver.impdata_create (1, 1, 1, const_cast<float*> (right.data()), 0,
                                          static_cast<int32_t> (right.size()));
            ok = convolver.start_process (0, 0) == 0;
        }
        // Its partition levels run on threads of their own: they must be up before any timing.
        for (int i = 0; ok && convolver.state() != Convproc::ST_PROC && i < 100; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        bytes = heapBytes() - before;
    }

    ~ZitaReference()
    {
        stop (convolver);
        convolver.cleanup();
    }

    ZitaReference (const ZitaReference&) = delete;
    ZitaReference& operator= (const ZitaReference&) = delete;

    /** Puts one block of noise() from sample `start` in its input. */
    void fill (std::int64_t start)
    {
        float* in[] = { convolver.inpdata (0), convolver.inpdata (1) };
        fillInput (in, start, block, mixed);
    }
    void process() { convolver.process (true); }

    const float* output (int channel) const
    {
        return const_cast<Convproc&> (convolver).outdata (static_cast<uint32_t> (channel));
    }

    bool ok = false;
    std::size_t bytes = 0;

private:
    /** Stops its level threads; cleanup() waits for them anyway, this only waits less long.
        The state becomes ST_STOP only when check_stop() sees every level idle. */
    static void stop (Convproc& convolver)
    {
        convolver.stop_process();
        for (int i = 0; ! convolver.check_stop() && i < 200; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    static std::vector<float> trimmed (std::vector<float> h)
    {
        while (! h.empty() && h.back() == 0.0f)
            h.pop_back();
        return h;
    }

    int block;
    bool mixed;
    Convproc convolver;
};

/** One timed run: CPU shares of one core, calls relative to the block's duration. */
struct CallFigures
{
    double processCpuShare = 0.0;                // process CPU time (every thread) per second of audio
    double threadCpuShare = 0.0;                 // the calling thread's CPU time inside the calls per second of audio
    double median = 0.0, p99 = 0.0, worst = 0.0; // per call, by the clock chosen in figures()
    double worstWall = 0.0;
    int calls = 0;
};

/** Collects the time of each call. Process CPU time counts only between begin() and end(),
    so what runs while the audio clock is stopped stays out. */
class CallTimer
{
public:
    void begin()
    {
        stretchStart = processCpuSeconds();
        stretchThreadStart = threadCpuSeconds();
    }
    void end()
    {
        processCpu += processCpuSeconds() - stretchStart;
        threadCpu += threadCpuSeconds() - stretchThreadStart;
    }

    template <typename Call>
    void time (Call&& call)
    {
        // What the kernel did to the thread in the call, only when asked (NUVAREL_BENCH_RUSAGE):
        // two more system calls per call.
        static const bool withUsage = std::getenv ("NUVAREL_BENCH_RUSAGE") != nullptr;
        rusage usage0 {}, usage1 {};
        if (withUsage)
            getrusage (RUSAGE_THREAD, &usage0);
        // Wall outside thread time: the wall figure covers everything the thread figure does.
        const auto wall0 = wallSeconds();
        const auto thread0 = threadCpuSeconds();
        call();
        const auto thread1 = threadCpuSeconds();
        const auto wall1 = wallSeconds();
        if (withUsage)
        {
            getrusage (RUSAGE_THREAD, &usage1);
            usage.push_back ({ usage1.ru_minflt - usage0.ru_minflt, usage1.ru_majflt - usage0.ru_majflt,
                               usage1.ru_nivcsw - usage0.ru_nivcsw, usage1.ru_nvcsw - usage0.ru_nvcsw });
        }
        thread.push_back (thread1 - thread0);
        wall.push_back (wall1 - wall0);
    }

    /** With NUVAREL_BENCH_RUSAGE: the worst call's page faults (minor, major) and context
        switches (involuntary, voluntary); empty otherwise. */
    std::string worstCallUsage() const
    {
        if (usage.empty())
            return {};
        const auto& u = usage[worstCall()];
        char text[96];
        std::snprintf (text, sizeof (text), " [faults %ld/%ld, switches %ld/%ld]", u[0], u[1], u[2], u[3]);
        return text;
    }

    std::vector<std::array<long, 4>> usage;

    /** Each call's thread CPU time, in the order of the calls. */
    const std::vector<double>& threadTimes() const noexcept { return thread; }

    /** Index of the call that took the most thread CPU time. */
    std::size_t worstCall() const
    {
        return static_cast<std::size_t> (std::max_element (thread.begin(), thread.end()) - thread.begin());
    }

    /** `byThreadCpu`: per-call figures from the calling thread's CPU time (all of the
        subject's work is on it); otherwise from the wall clock. The CPU shares are those of
        the stretches, less `overheadPerCall` (what time() itself costs) for every call. */
    CallFigures figures (double blockSeconds, bool byThreadCpu, double overheadPerCall) const
    {
        CallFigures f;
        f.calls = static_cast<int> (thread.size());
        if (f.calls == 0)
            return f;
        const auto audioSeconds = f.calls * blockSeconds;
        f.processCpuShare = (processCpu - overheadPerCall * f.calls) / audioSeconds;
        f.threadCpuShare = (threadCpu - overheadPerCall * f.calls) / audioSeconds;
        auto perCall = byThreadCpu ? thread : wall;
        std::sort (perCall.begin(), perCall.end());
        const auto at = [&perCall] (double q)
        {
            const auto i = static_cast<std::size_t> (std::ceil (q * static_cast<double> (perCall.size())));
            return perCall[std::min (perCall.size() - 1, i > 0 ? i - 1 : 0)];
        };
        f.median = at (0.5) / blockSeconds;
        f.p99 = at (0.99) / blockSeconds;
        f.worst = perCall.back() / blockSeconds;
        f.worstWall = *std::max_element (wall.begin(), wall.end()) / blockSeconds;
        return f;
    }

private:
    double stretchStart = 0.0, stretchThreadStart = 0.0, processCpu = 0.0, threadCpu = 0.0;
    std::vector<double> thread, wall;
};

/** What CallTimer::time() itself costs per call: `cpu`, the CPU time of its clock reads (two
    of them system calls on this kind of machine), and `floor`, the thread CPU time it reads
    for a call that does nothing, which is in every per-call figure. Seconds. */
struct TimingCost
{
    double cpu = 0.0, floor = 0.0;
};
inline TimingCost timingCost()
{
    CallTimer timer;
    constexpr int rounds = 20000;
    const auto start = threadCpuSeconds();
    for (int i = 0; i < rounds; ++i)
        timer.time ([] {});
    const auto cpu = (threadCpuSeconds() - start) / rounds;
    return { cpu, timer.figures (1.0, true, 0.0).median };
}

/** CPU shares of `calls` calls of `run` (which fills and plays one block) with no clock read
    per call, so the timing's own cost stays out of them. */
struct CpuShares
{
    double process = 0.0, thread = 0.0;
};
template <typename Run>
CpuShares untimedCpuShares (int calls, double blockSeconds, Run&& run)
{
    const auto process0 = processCpuSeconds();
    const auto thread0 = threadCpuSeconds();
    for (int k = 0; k < calls; ++k)
        run (k);
    const auto audioSeconds = calls * blockSeconds;
    return { (processCpuSeconds() - process0) / audioSeconds, (threadCpuSeconds() - thread0) / audioSeconds };
}

/** The goals the engine must meet, checked on every row and listed at the end. */
class Goals
{
public:
    /** Ours / zita CPU on the dense response: the ceiling where there is one, else 0. */
    static double zitaRatioCeiling (double rate, int block)
    {
        if ((rate == 192000.0 && block == 256) || (rate == 96000.0 && block == 128))
            return 0.5;
        if (rate == 48000.0 && block == 64)
            return 0.7;
        return 0.0;
    }
    /** Worst call during changes, audio-thread CPU time, in blocks of audio. */
    static constexpr double changeWorstCeiling = 0.25;
    /** ... and relative to the steady 99th percentile. */
    static constexpr double changeOverSteadyP99Ceiling = 3.0;

    const char* check (bool met, const std::string& what)
    {
        ++checked;
        if (! met)
            misses.push_back (what);
        return met ? "ok" : "MISS";
    }

    void printSummary() const
    {
        std::printf ("\ngoals: %d checked, %d missed\n", checked, static_cast<int> (misses.size()));
        for (const auto& m : misses)
            std::printf ("  missed: %s\n", m.c_str());
    }

private:
    int checked = 0;
    std::vector<std::string> misses;
};

/** Explains the table's columns; printed once, after the benchmark's own first lines. */
inline void printLegend (double secondsPerCase)
{
    std::printf (
        "Every figure after %.0f s of noise history (more than the longest response, 20.25 s), stereo;\n"
        "%.1f s of audio per case. Cases:\n"
        "  steady  : no change of room.\n"
        "  changes : Damping flips between two values every %.2f s of audio; the audio clock stops until the\n"
        "            new response waits, so each change lands on a known call; that call and the cross-fade\n"
        "            after it are timed with all the others. CPU leaves out the build (the worker's work).\n"
        "Columns:\n"
        "  CPU     : process CPU time (every thread: our worker's, zita's levels) per second of audio, in %% of\n"
        "            one core. thread: the audio thread's own CPU time in the calls, same unit.\n"
        "  med/p99/worst: one call, relative to the block's duration (1 = the whole block). Ours: the audio\n"
        "            thread's own CPU time; wall: the worst by the wall clock (also counts being preempted by\n"
        "            other programs). zita: wall clock (its levels run on its own threads while the caller waits).\n"
        "            On a virtual machine that reports no steal time, time the host takes from the virtual CPU\n"
        "            counts as thread CPU time too: a lone worst call may be the machine's, p99 and medians not.\n"
        "  /zita   : our CPU / zita's CPU on the same response, same run; goal: the dense response's ceiling.\n"
        "  MB      : heap one instance holds, its response included: ours (zita's on the right).\n"
        "  differ  : largest output difference between the two over the last block, relative to its peak\n"
        "            (@N: at the lag of N samples where it is smallest, zita behind).\n"
        "  changes rows: worst is the first pass's; in zita's columns, rep: the repeated worst (a twin\n"
        "            instance plays the same changes over the same input again; each call's lesser time of\n"
        "            the two), over the steady run's p99, and which call after its change it was (1: the\n"
        "            call that takes the new response); /zita: against zita steady.\n"
        "            goal: repeated worst <= %.2f block and <= %.0f x steady p99.\n"
        "zita-convolver: zero latency (smallest partition = block; its floor is 64 samples: at 32-sample\n"
        "blocks it runs 96 samples late: differ shows that lag), synchronous mode, the response up\n"
        "to its last non-zero sample, one response stored once when both channels share it.\n",
        kHistorySeconds, secondsPerCase, kChangeInterval, Goals::changeWorstCeiling, Goals::changeOverSteadyP99Ceiling);
    const auto cost = timingCost();
    std::printf (
        "Steady CPU shares come from a run without per-call clocks; the per-call figures from a second run over\n"
        "the next stretch of input (zita's too). Timing a call costs %.2f us of CPU, taken out of the changes\n"
        "rows' shares; an empty call reads as %.2f us of thread CPU (%.4f of a 32-sample block at 48 kHz),\n"
        "which stays in every per-call figure.\n\n",
        cost.cpu * 1e6, cost.floor * 1e6, cost.floor / (32.0 / 48000.0));
    std::printf ("%6s %5s %-8s %-7s | %7s %7s | %6s %6s %6s %6s | %7s %6s %6s %6s | %5s %-13s | %6s %6s | %7s\n", "kHz",
                 "block", "response", "case", "CPU", "thread", "med", "p99", "worst", "wall", "zita", "med", "p99",
                 "worst", "/zita", "goal", "MB", "zitaMB", "differ");
}

/** How far zita's last block is from the subject's output: the largest difference relative
    to zita's peak, at the lag (0..kMaxLag samples, zita behind) where it is smallest. zita
    runs late below its 64-sample floor (96 samples at 32-sample blocks, not the 32 its
    partition sizes suggest), so the lag is found, not assumed; anywhere else it must be 0.
    `ours` holds the subject's last blocks per channel, kMaxLag samples and one block at least. */
struct Agreement
{
    double difference = 0.0;
    int lag = 0;
};
inline constexpr int kMaxLag = 128;
inline Agreement agreement (const std::vector<std::vector<float>>& ours, ZitaReference& zita, int block)
{
    Agreement best { 1e30, 0 };
    for (int lag = 0; lag <= kMaxLag; ++lag)
    {
        double worst = 0.0, peak = 1e-30;
        for (int c = 0; c < kChannels; ++c)
        {
            const auto& kept = ours[static_cast<std::size_t> (c)];
            for (int i = 0; i < block; ++i)
            {
                const auto at = static_cast<int> (kept.size()) - block + i - lag;
                if (at < 0)
                    return best;
                const double a = kept[static_cast<std::size_t> (at)];
                const double b = zita.output (c)[i];
                worst = std::max (worst, std::abs (a - b));
                peak = std::max (peak, std::abs (b));
            }
        }
        if (worst / peak < best.difference)
            best = { worst / peak, lag };
    }
    return best;
}

/** Blocks of our output kept for lining zita up with it. */
inline int keptBlocks (int block) { return (kMaxLag + block - 1) / block + 1; }

/** For its scope, the calling thread at a real-time priority (SCHED_FIFO 50), as hosts run
    their audio threads, so that a plug-in's background threads, created earlier at normal
    priority, cannot take its core in the middle of a call. Where the system refuses, the
    thread stays as it was and `granted` says so. */
class RealTimePriority
{
public:
    RealTimePriority()
    {
        pthread_getschedparam (pthread_self(), &oldPolicy, &oldParam);
        sched_param param {};
        param.sched_priority = 50;
        granted = pthread_setschedparam (pthread_self(), SCHED_FIFO, &param) == 0;
    }
    ~RealTimePriority()
    {
        if (granted)
            pthread_setschedparam (pthread_self(), oldPolicy, &oldParam);
    }
    RealTimePriority (const RealTimePriority&) = delete;
    RealTimePriority& operator= (const RealTimePriority&) = delete;

    bool granted = false;

private:
    int oldPolicy = SCHED_OTHER;
    sched_param oldParam {};
};

/** Warms `subject` up with kHistorySeconds of noise, then per block size: steady, changes,
    and zita on the same response over the same stretch of input as the steady run. Prints
    two rows per block size. `oursBytes`: the subject's heap per instance. False if a change
    never arrived or zita did not start. */
inline bool runRate (Subject& subject, Subject& twin, const ResponseUnderTest& response, double rate,
                     const std::vector<int>& blocks, double secondsPerCase, std::size_t oursBytes, Goals& goals)
{
    const auto history = static_cast<std::int64_t> (std::ceil (kHistorySeconds * rate / kWarmUpBlock)) * kWarmUpBlock;
    std::int64_t position = 0;
    // The twin hears what the subject heard, in large untimed blocks: its state at a sample
    // does not depend on how its blocks were cut.
    std::int64_t twinPosition = 0;
    const auto twinCatchUp = [&] (std::int64_t to)
    {
        while (twinPosition < to)
        {
            const auto count = static_cast<int> (std::min<std::int64_t> (kWarmUpBlock, to - twinPosition));
            twin.fill (twinPosition, count);
            twin.process (count);
            twinPosition += count;
        }
    };
    for (; position < history; position += kWarmUpBlock)
    {
        subject.fill (position, kWarmUpBlock);
        subject.process (kWarmUpBlock);
    }
    twinCatchUp (history);
    const auto cost = timingCost();

    const auto lastSound = [] (const std::vector<float>& h)
    {
        auto end = h.size();
        while (end > 0 && h[end - 1] == 0.0f)
            --end;
        return end;
    };
    const auto sounding = std::max (lastSound (response.left), lastSound (response.right));
    std::printf ("-- %.1f kHz, %s: %s, %.2f s long, sounding to %.2f s; timed after %.1f s of input history or more;\n"
                 "   ours per instance: %.1f MB of heap, of which %.1f MB delay lines and work areas\n",
                 rate / 1000.0, response.name.c_str(), response.description.c_str(), response.left.size() / rate,
                 sounding / rate, static_cast<double> (history) / rate, oursBytes / 1.0e6,
                 subject.engineBytes() / 1.0e6);
    const bool dense = response.name == "dense";
    const RealTimePriority audioPriority;
    if (! audioPriority.granted)
        std::printf ("   (the timing thread could not get a real-time priority: timed at normal priority)\n");
    for (const int block : blocks)
    {
        const auto blockSeconds = block / rate;
        const int calls = std::max (1, static_cast<int> (std::lround (secondsPerCase / blockSeconds)));
        char label[64];
        std::snprintf (label, sizeof (label), "%.1f kHz/%d %s", rate / 1000.0, block, response.name.c_str());

        // Steady: the CPU shares without per-call clocks, then the calls over the next stretch.
        // Neither instance's worker is busy with an earlier room.
        subject.settle();
        twin.settle();
        const auto steadyStart = position;
        const auto steadyCpu = untimedCpuShares (calls, blockSeconds,
                                                 [&] (int)
                                                 {
                                                     subject.fill (position, block);
                                                     subject.process (block);
                                                     position += block;
                                                 });
        // The last blocks' output are kept for the comparison with zita.
        const int kept = std::min (calls, keptBlocks (block));
        std::vector<std::vector<float>> lastOutput (kChannels,
                                                    std::vector<float> (static_cast<std::size_t> (kept * block)));
        CallTimer steadyTimer;
        steadyTimer.begin();
        for (int k = 0; k < calls; ++k, position += block)
        {
            subject.fill (position, block);
            steadyTimer.time ([&] { subject.process (block); });
            if (k >= calls - kept)
                for (int c = 0; c < kChannels; ++c)
                    std::copy (subject.output (c), subject.output (c) + block,
                               lastOutput[static_cast<std::size_t> (c)].begin() + (k - (calls - kept)) * block);
        }
        steadyTimer.end();
        auto steady = steadyTimer.figures (blockSeconds, true, cost.cpu);
        steady.processCpuShare = steadyCpu.process;
        steady.threadCpuShare = steadyCpu.thread;

        // Changes: an even number, so the next block size starts in the same room. The twin
        // then plays the same changes over the same stretch, in the same blocks.
        const int changes = std::max (2, 2 * static_cast<int> (std::lround (secondsPerCase / kChangeInterval / 2.0)));
        const int callsPerChange = std::max (1, static_cast<int> (std::lround (kChangeInterval / blockSeconds)));
        const auto playChanges = [&] (Subject& player, std::int64_t from, CallTimer& timer)
        {
            for (int n = 0; n < changes; ++n)
            {
                if (! player.changeRoom())
                    return false;
                timer.begin();
                for (int k = 0; k < callsPerChange; ++k, from += block)
                {
                    player.fill (from, block);
                    timer.time ([&] { player.process (block); });
                }
                timer.end();
            }
            return true;
        };
        twinCatchUp (position);
        CallTimer changeTimer, twinTimer;
        const bool played = playChanges (subject, position, changeTimer);
        subject.settle();
        twin.settle();
        if (! played || ! playChanges (twin, position, twinTimer))
        {
            std::printf ("%s: a change of room never arrived\n", label);
            return false;
        }
        position += static_cast<std::int64_t> (changes) * callsPerChange * block;
        twinPosition = position;
        const auto changing = changeTimer.figures (blockSeconds, true, cost.cpu);
        // The repeated worst: each call's lesser time over the two passes.
        const auto& first = changeTimer.threadTimes();
        const auto& second = twinTimer.threadTimes();
        std::size_t repeatedAt = 0;
        double repeated = 0.0;
        for (std::size_t k = 0; k < first.size() && k < second.size(); ++k)
            if (const auto own = std::min (first[k], second[k]); own > repeated)
                repeated = own, repeatedAt = k;
        repeated /= blockSeconds;

        // zita over the steady runs' stretch of input, after the same history: its clean run
        // hears what ours' clean run heard, its timed run what ours' timed run heard.
        ZitaReference zita (response, block);
        if (! zita.ok)
        {
            std::printf ("%s: zita-convolver did not start\n", label);
            return false;
        }
        std::int64_t zitaPosition = steadyStart - history;
        for (; zitaPosition < steadyStart; zitaPosition += block)
        {
            zita.fill (zitaPosition);
            zita.process();
        }
        const auto zitaCpu = untimedCpuShares (calls, blockSeconds,
                                               [&] (int)
                                               {
                                                   zita.fill (zitaPosition);
                                                   zita.process();
                                                   zitaPosition += block;
                                               });
        CallTimer zitaTimer;
        zitaTimer.begin();
        for (int k = 0; k < calls; ++k, zitaPosition += block)
        {
            zita.fill (zitaPosition);
            zitaTimer.time ([&] { zita.process(); });
        }
        zitaTimer.end();
        auto reference = zitaTimer.figures (blockSeconds, false, cost.cpu);
        reference.processCpuShare = zitaCpu.process;
        reference.threadCpuShare = zitaCpu.thread;

        // The lag is shown only where zita is not on time.
        char differ[24] = "-";
        if (kept == keptBlocks (block))
        {
            const auto fit = agreement (lastOutput, zita, block);
            if (fit.lag == 0)
                std::snprintf (differ, sizeof (differ), "%.1e", fit.difference);
            else
                std::snprintf (differ, sizeof (differ), "%.1e@%d", fit.difference, fit.lag);
        }
        const auto ratio = steady.processCpuShare / reference.processCpuShare;
        const auto ceiling = dense ? Goals::zitaRatioCeiling (rate, block) : 0.0;
        char goal[32] = "";
        if (ceiling > 0.0)
            std::snprintf (
                goal, sizeof (goal), "<=%.1f %s", ceiling,
                goals.check (ratio <= ceiling, std::string (label) + ": ours/zita " + std::to_string (ratio)));
        std::printf ("%6.1f %5d %-8s %-7s | %6.2f%% %6.2f%% | %6.3f %6.3f %6.3f %6.3f | %6.2f%% %6.3f %6.3f %6.3f | "
                     "%5.2f %-13s | "
                     "%6.1f %6.1f | %7s\n",
                     rate / 1000.0, block, response.name.c_str(), "steady", steady.processCpuShare * 100.0,
                     steady.threadCpuShare * 100.0, steady.median, steady.p99, steady.worst, steady.worstWall,
                     reference.processCpuShare * 100.0, reference.median, reference.p99, reference.worst, ratio, goal,
                     oursBytes / 1.0e6, zita.bytes / 1.0e6, differ);

        const auto overP99 = repeated / steady.p99;
        const auto worstAt = static_cast<int> (repeatedAt % static_cast<std::size_t> (callsPerChange)) + 1;
        const auto rawAt = static_cast<int> (changeTimer.worstCall() % static_cast<std::size_t> (callsPerChange)) + 1;
        const bool met = repeated <= Goals::changeWorstCeiling && overP99 <= Goals::changeOverSteadyP99Ceiling;
        char what[288], where[40];
        std::snprintf (what, sizeof (what),
                       "%s: repeated worst call during %d changes %.3f block = %.1f x steady p99 (call %d after its "
                       "change); first pass's worst %.3f (call %d)%s",
                       label, changes, repeated, overP99, worstAt, changing.worst, rawAt,
                       changeTimer.worstCallUsage().c_str());
        std::snprintf (where, sizeof (where), "rep %.3f=%.1fx p99 @%d", repeated, overP99, worstAt);
        std::snprintf (goal, sizeof (goal), "<=%.2f,%.0fx %s", Goals::changeWorstCeiling,
                       Goals::changeOverSteadyP99Ceiling, goals.check (met, what));
        std::printf ("%6.1f %5d %-8s %-7s | %6.2f%% %6.2f%% | %6.3f %6.3f %6.3f %6.3f | %-28s | %5.2f %-13s |\n",
                     rate / 1000.0, block, response.name.c_str(), "changes", changing.processCpuShare * 100.0,
                     changing.threadCpuShare * 100.0, changing.median, changing.p99, changing.worst, changing.worstWall,
                     where, changing.processCpuShare / reference.processCpuShare, goal);
        std::fflush (stdout);
    }
    return true;
}

/** The rate / block table both benchmarks run by default: every supported rate, blocks from
    32 to 1024, and the three cases with a zita goal. */
struct RateBlocks
{
    double rate;
    std::vector<int> blocks;
};
inline std::vector<RateBlocks> defaultCases()
{
    return { { 44100.0, { 64 } }, { 48000.0, { 32, 64, 256 } }, { 96000.0, { 128 } }, { 192000.0, { 256, 1024 } } };
}
} // namespace nuvarel::bench
