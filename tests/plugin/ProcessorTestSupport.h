#pragma once
// Shared helpers for the processor tests.

#include "ParameterAccess.h"
#include "BrevaloRoomProcessor.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace nuvarel;

namespace testsupport
{
inline float plain (BrevaloRoomProcessor& p, const char* id) { return getParamPlain (p.apvts, id); }
inline void set (BrevaloRoomProcessor& p, const char* id, float value) { setParamPlain (p.apvts, id, value); }

/** Polls until `condition` holds or the timeout passes; returns whether it held. */
template <typename Condition>
bool waitFor (Condition condition, std::chrono::milliseconds timeout = std::chrono::seconds (20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

/** Holds every build at its start until released, so a test can act "during a build".
    Declare it before the processor it gates, so that it outlives the worker. */
class BuildGate
{
public:
    void attach (BrevaloRoomProcessor& p)
    {
        p.setBuildStartHookForTesting (
            [this]
            {
                std::unique_lock<std::mutex> lock (mutex);
                ++started;
                cv.notify_all();
                cv.wait (lock, [this] { return open; });
            });
    }

    bool waitUntilStarted (int count)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return cv.wait_for (lock, std::chrono::seconds (20), [&] { return started >= count; });
    }

    int startedCount()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return started;
    }

    void release()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            open = true;
        }
        cv.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    int started = 0;
    bool open = false;
};

/** Lets all work the worker has been asked for finish: no pending request, no build running. */
inline void settle (BrevaloRoomProcessor& p, int expectedBuilds)
{
    waitFor ([&] { return p.getCompletedBuildCount() >= expectedBuilds; });
}
} // namespace testsupport
