#include "RebuildWorker.h"

namespace nuvarel
{
RebuildWorker::RebuildWorker (std::function<void()> rebuild)
    : rebuildIfPending (std::move (rebuild)),
      thread ([this] { run(); })
{
}

RebuildWorker::~RebuildWorker() { stop(); }

void RebuildWorker::stop()
{
    {
        std::lock_guard<std::mutex> lock (sleepMutex);
        quit = true;
    }
    wake.notify_all();
    if (thread.joinable())
        thread.join();
}

bool RebuildWorker::sleepUntilQuitOrTimeout()
{
    std::unique_lock<std::mutex> lock (sleepMutex);
    return wake.wait_for (lock, kPollInterval, [this] { return quit.load(); });
}

void RebuildWorker::run()
{
    while (! sleepUntilQuitOrTimeout())
    {
        try
        {
            rebuildIfPending();
        }
        catch (...)
        {
            // Out of memory for this room: keep playing the previous response and let
            // the next request try again.
        }
    }
}
} // namespace nuvarel
