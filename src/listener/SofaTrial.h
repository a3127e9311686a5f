#pragma once
// Reads a SOFA file once in a child process before the plug-in's own process touches it.

#include <string>

namespace nuvarel
{
/** libmysofa 1.3 can loop without end, or run out of memory, on some damaged files (its
    fuzzers keep finding such inputs). A user's file is therefore read first in a forked
    child with a time and memory limit; only a file that read cleanly there is read here,
    and the same bytes read the same way. */
class SofaTrial
{
public:
    static constexpr double kTimeLimitSeconds = 5.0;

    /** Empty when `path` reads and checks as a set at `sampleRate` in the child; else the
        reason in one line. */
    static std::string problemWith (const std::string& path, double sampleRate);
};
} // namespace nuvarel
