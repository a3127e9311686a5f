#pragma once
// The clocks the benchmarks read: CPU time of the whole process (every thread, so a
// convolver's helper threads count), of the calling thread, and wall time, in seconds.

#include <chrono>
#include <ctime>

namespace nuvarel::bench
{
inline double cpuSeconds (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
}

inline double processCpuSeconds() { return cpuSeconds (CLOCK_PROCESS_CPUTIME_ID); }
inline double threadCpuSeconds() { return cpuSeconds (CLOCK_THREAD_CPUTIME_ID); }

/** CPU time per second of audio: of the whole process and of the calling thread. */
struct CpuShares
{
    double process = 0.0, thread = 0.0;
};

inline double wallSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace nuvarel::bench
