#pragma once
// The benchmarks' timing thread at the priority a host gives its audio thread.

#include <pthread.h>
#include <sched.h>

namespace nuvarel::bench
{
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
} // namespace nuvarel::bench
