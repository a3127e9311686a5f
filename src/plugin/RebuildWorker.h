#pragma once
// The thread that builds impulse responses, so that neither the audio thread nor the
// window ever waits for one.
//
// Threads: request() and requestCount() from any thread, the audio thread included: they
// only touch an atomic counter, never lock, wait or make a system call. The worker calls the
// owner's rebuild function once per poll interval; it compares the count with the count its
// last build served, and the room with the room it built. The constructor, stop() and the
// destructor belong to the owner; the rebuild function runs on the worker.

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
    /** How long a request can wait before the worker looks: the knob-to-build latency. */
    static constexpr std::chrono::milliseconds kPollInterval { 4 };

    /** `rebuildIfPending()` runs on the worker at every poll: it builds and publishes a
        response when a request or a change of room arrived since its last build. Starts the
        thread. */
    explicit RebuildWorker (std::function<void()> rebuildIfPending);
    ~RebuildWorker();

    /** Asks for one more build. Requests made before a build starts fold into it; requests
        made during a build fold into exactly one further build. */
    void request() noexcept { requests.fetch_add (1, std::memory_order_acq_rel); }

    /** How many requests were ever made: a build records the count it serves. */
    unsigned long requestCount() const noexcept { return requests.load (std::memory_order_acquire); }

    /** Lets a running build finish, starts no other, joins. Idempotent. */
    void stop();

private:
    void run();
    bool sleepUntilQuitOrTimeout();

    std::function<void()> rebuildIfPending;

    std::atomic<unsigned long> requests { 0 };
    std::atomic<bool> quit { false };

    // Only the worker and stop() touch these: the worker sleeps on them between polls.
    std::mutex sleepMutex;
    std::condition_variable wake;

    std::thread thread; // last: starts once everything above exists
};
} // namespace nuvarel
