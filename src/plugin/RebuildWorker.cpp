#include "RebuildWorker.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace nuvarel
{
RebuildWorker::RebuildWorker (std::function<bool()> rebuild)
    : RebuildWorker (std::move (rebuild), Looks {})
{
}

RebuildWorker::RebuildWorker (std::function<bool()> rebuild, Looks howOften)
    : rebuildIfPending (std::move (rebuild)),
      looks (howOften),
      thread ([this] { run(); })
{
}

RebuildWorker::~RebuildWorker() { stop(); }

void RebuildWorker::wake()
{
    {
        std::lock_guard<std::mutex> lock (sleepMutex);
        woken = true;
    }
    wakeUp.notify_all();
}

void RebuildWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock (sleepMutex);
        quit = true;
    }
    wakeUp.notify_all();
    if (thread.joinable())
        thread.join();
}

bool RebuildWorker::sleepUntilQuitOrTimeout (std::chrono::milliseconds interval)
{
    std::unique_lock<std::mutex> lock (sleepMutex);
    wakeUp.wait_for (lock, interval, [this] { return quit.load() || woken; });
    woken = false;
    return quit.load();
}

void RebuildWorker::run()
{
#if defined(__linux__)
    // Below every thread of normal priority, a host's audio threads included when they do not
    // run real-time: a build may take a core for a tenth of a second, and on a busy machine it
    // is the one that should wait. On Linux a thread's nice value is its own.
    const auto self = static_cast<id_t> (syscall (SYS_gettid));
    if (getpriority (PRIO_PROCESS, self) < kNiceness)
        setpriority (PRIO_PROCESS, self, kNiceness);
#endif
    // A new instance is being set up: changes are likely.
    auto lastFound = std::chrono::steady_clock::now();
    auto interval = looks.busy;
    while (! sleepUntilQuitOrTimeout (interval))
    {
        bool found = true;
        try
        {
            found = rebuildIfPending();
        }
        catch (...)
        {
            // Out of memory for this room: keep playing the previous response and let
            // the next request try again.
        }
        const auto now = std::chrono::steady_clock::now();
        if (found)
            lastFound = now;
        interval = now - lastFound < looks.busySpell ? looks.busy : looks.resting;
    }
}
} // namespace nuvarel
