#include "RebuildWorker.h"

namespace nuvarel
{
RebuildWorker::RebuildWorker (std::function<void()> buildToRun, std::function<bool()> roomChangedCheck)
    : build (std::move (buildToRun)), roomChanged (std::move (roomChangedCheck)), thread ([this] { run(); })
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
        // Both are read every time so that a change seen now is not seen again after the build.
        const auto changed = roomChanged ? roomChanged() : false;
        // Cleared before the build starts, so requests arriving during it fold into
        // exactly one further build.
        const auto asked = requested.exchange (false, std::memory_order_acq_rel);
        if (! (changed || asked) || quit)
            continue;

        try
        {
            if (buildStartHook)
                buildStartHook();
            build();
        }
        catch (...)
        {
            // Out of memory for this room: keep playing the previous response and let
            // the next request try again.
        }
        ++completed;
    }
}
} // namespace nuvarel
