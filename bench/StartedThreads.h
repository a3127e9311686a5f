#pragma once
// The threads one component starts (zita's partition levels, the plug-in's worker), told
// apart from the rest of the process by the ids that appear while it starts them, and the
// CPU time they have run: each side of a comparison is charged its own threads only.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <sys/types.h>
#include <vector>

namespace nuvarel::bench
{
class StartedThreads
{
public:
    /** Call right before the component starts its threads. */
    void watch() { before = threadIds(); }

    /** Call right after: every thread that appeared since watch() is the component's. */
    void keepNew()
    {
        for (const auto id : threadIds())
            if (std::find (before.begin(), before.end(), id) == before.end())
                started.push_back (id);
        before.clear();
    }

    /** CPU time those threads have run, in seconds (a thread that has ended counts nothing). */
    double cpuSeconds() const
    {
        double seconds = 0.0;
        for (const auto id : started)
        {
            // The kernel's CPU clock of one thread of this process.
            const auto clock = static_cast<clockid_t> ((~static_cast<unsigned> (id) << 3) | 6u);
            timespec t {};
            if (clock_gettime (clock, &t) == 0)
                seconds += static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
        }
        return seconds;
    }

private:
    static std::vector<pid_t> threadIds()
    {
        std::vector<pid_t> ids;
        if (DIR* tasks = opendir ("/proc/self/task"))
        {
            while (const dirent* entry = readdir (tasks))
                if (const auto id = std::atoi (entry->d_name); id > 0)
                    ids.push_back (static_cast<pid_t> (id));
            closedir (tasks);
        }
        return ids;
    }

    std::vector<pid_t> before, started;
};
} // namespace nuvarel::bench
