#pragma once
// The clocks around the benchmarks' calls: per-call thread CPU and wall time, CPU shares of
// whole stretches, and what the timing itself costs.

#include "BenchClocks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace nuvarel::bench
{
/** One timed run: CPU shares of one core, calls relative to the block's duration. */
struct CallFigures
{
    double processCpuShare = 0.0;                // CPU time by the timer's clock (the process's) per second of audio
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
    /** `cpuClock` gives the CPU time, in seconds, that processCpuShare counts: the whole
        process's unless told (one instance's own threads, say). */
    explicit CallTimer (std::function<double()> cpuClock = processCpuSeconds)
        : cpuClock (std::move (cpuClock))
    {
    }

    void begin()
    {
        stretchStart = cpuClock();
        stretchThreadStart = threadCpuSeconds();
    }
    void end()
    {
        processCpu += cpuClock() - stretchStart;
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
    std::function<double()> cpuClock;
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
} // namespace nuvarel::bench
