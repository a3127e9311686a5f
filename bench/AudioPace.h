#pragma once
// The pace at which a host calls: one block per block's duration of audio, the thread asleep
// in between. A call's data then has the rest of the period to fall out of the core's
// caches, as it does in a host; calls played back to back find it warm and read cheaper.

#include "BenchClocks.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace nuvarel::bench
{
class AudioPace
{
public:
    explicit AudioPace (double blockSeconds)
        : period (std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSeconds)))
    {
    }

    /** Sleeps until the next block is due, one period after the last. After a late call the
        pace starts again from now, as a host's next period would not wait either. */
    void waitForNextBlock()
    {
        due += period;
        const auto now = Clock::now();
        if (now >= due)
            due = now;
        else
            std::this_thread::sleep_until (due);
    }

    /** The next block is due one period from now: after the clock stood still. */
    void restart() { due = Clock::now(); }

    /** The CPU share of the pace alone, the thread doing nothing else, over `calls` periods:
        on this kind of virtual machine each sleep and wake costs the sleeping thread 15-40 us
        of CPU time, a host's cost and not the plug-in's, which the benchmarks take out of both
        convolvers' shares. It varies by half from one second to the next, so it is read over
        as many periods as the runs it is taken from. */
    static double cpuShareAlone (double blockSeconds, int calls)
    {
        calls = std::max (1, calls);
        AudioPace pace (blockSeconds);
        const auto start = threadCpuSeconds();
        for (int k = 0; k < calls; ++k)
            pace.waitForNextBlock();
        return (threadCpuSeconds() - start) / (calls * blockSeconds);
    }

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    Clock::time_point due = Clock::now();
};
} // namespace nuvarel::bench
