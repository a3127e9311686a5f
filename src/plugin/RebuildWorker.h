#pragma once
// The thread that builds impulse responses, so that neither the audio thread nor the
// window ever waits for one.
//
// Threads: request() and requestCount() from any thread, the audio thread included: they
// only touch an atomic counter, never lock, wait or make a system call. wake() from any
// thread but an audio thread: it takes a lock and wakes the worker. The worker calls the
// owner's rebuild function at every look: often while rooms change, seldom at rest, and at
// once when woken; the function compares the count with the count its last build served,
// and the room with the room it built. The constructor, stop() and the destructor belong to
// the owner; the rebuild function runs on the worker.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace nuvarel
{
class RebuildWorker
{
public:
    /** How often the worker looks for work. */
    struct Looks
    {
        /** While rooms change: how long a change read on an audio thread (a host's
            automation) can wait before the worker looks, the knob-to-build latency. */
        std::chrono::milliseconds busy { 4 };
        /** Once it has found nothing to do for `busySpell`. Each look is a wake of a sleeping
            thread, tens of microseconds on a virtual machine: at 4 ms an instance at rest cost
            0.3-0.9 % of a core here. A change from the window, OSC or a host's controls wakes
            the worker at once; one read on an audio thread after a rest waits up to this
            long, once. */
        std::chrono::milliseconds resting { 16 };
        std::chrono::milliseconds busySpell { 1000 };
    };

    /** `rebuildIfPending()` runs on the worker at every look: it builds and publishes a
        response when a request or a change of room arrived since its last build, and returns
        whether it found any (a movement it follows counts). Starts the thread. */
    /** The worker's nice value: below the audio threads and the window, still ahead of
        background jobs that lower themselves further. */
    static constexpr int kNiceness = 10;

    explicit RebuildWorker (std::function<bool()> rebuildIfPending);
    RebuildWorker (std::function<bool()> rebuildIfPending, Looks looks);
    ~RebuildWorker();

    /** Asks for one more build. Requests made before a build starts fold into it; requests
        made during a build fold into exactly one further build. */
    void request() noexcept { requests.fetch_add (1, std::memory_order_acq_rel); }

    /** How many requests were ever made: a build records the count it serves. */
    unsigned long requestCount() const noexcept { return requests.load (std::memory_order_acquire); }

    /** Not on an audio thread: the worker looks now instead of at its next poll. */
    void wake();

    /** Lets a running build finish, starts no other, joins. Idempotent. */
    void stop();

private:
    void run();
    /** Sleeps until stopped, woken or `interval` passed; true once stopped. */
    bool sleepUntilQuitOrTimeout (std::chrono::milliseconds interval);

    std::function<bool()> rebuildIfPending;
    const Looks looks;

    std::atomic<unsigned long> requests { 0 };
    std::atomic<bool> quit { false };

    // Only the worker, wake() and stop() touch these: the worker sleeps on them between looks.
    std::mutex sleepMutex;
    std::condition_variable wakeUp;
    bool woken = false; // guarded by sleepMutex

    std::thread thread; // last: starts once everything above exists
};
} // namespace nuvarel
