#pragma once
// The thread that builds impulse responses, so that neither the audio thread nor the
// window ever waits for one.
//
// Threads: request() from any thread, the audio thread included: it only stores an atomic
// flag, never locks, waits or makes a system call. The worker finds the flag (or a changed
// room, through the owner's check) within one poll interval. The constructor, stop() and
// the destructor belong to the owner; everything else runs on the worker.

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

    /** `build` makes and publishes one response. `roomChanged` (optional) says whether the
        room moved since the worker last asked; both run on the worker. Starts the thread. */
    explicit RebuildWorker (std::function<void()> build, std::function<bool()> roomChanged = {});
    ~RebuildWorker();

    /** Asks for one more build. Requests made before a build starts fold into it; requests
        made during a build fold into exactly one further build. */
    void request() noexcept { requested.store (true, std::memory_order_release); }

    /** Lets a running build finish, starts no other, joins. Idempotent. */
    void stop();

    /** Builds that ran to completion or left early with an exception. */
    int completedBuilds() const noexcept { return completed.load(); }

    /** Test seam: runs on the worker at the start of every build (a test can hold a build
        open). Set it before any build is requested. */
    void setBuildStartHookForTesting (std::function<void()> hook) { buildStartHook = std::move (hook); }

private:
    void run();
    bool sleepUntilQuitOrTimeout();

    std::function<void()> build;
    std::function<bool()> roomChanged;
    std::function<void()> buildStartHook;

    std::atomic<bool> requested { false };
    std::atomic<bool> quit { false };
    std::atomic<int> completed { 0 };

    // Only the worker and stop() touch these: the worker sleeps on them between polls.
    std::mutex sleepMutex;
    std::condition_variable wake;

    std::thread thread; // last: starts once everything above exists
};
} // namespace nuvarel
