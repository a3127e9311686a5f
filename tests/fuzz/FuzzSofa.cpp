// The SOFA reader from arbitrary bytes, as the plug-in reads a user's HRTF file: the trial
// read in a child first, then the read here. Whatever the file, neither may crash or hang
// this process, and a set it accepts must answer every lookup with finite responses.
#include "SofaHrirs.h"
#include "SofaTrial.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The set is read from a path (see SofaHrirs::read): an anonymous in-memory file.
    static const int fd = memfd_create ("fuzz.sofa", 0);
    if (fd < 0 || ftruncate (fd, 0) != 0 || pwrite (fd, data, size, 0) != static_cast<ssize_t> (size))
        return 0;
    static const std::string path = "/proc/self/fd/" + std::to_string (fd);

    if (! nuvarel::SofaTrial::problemWith (path, 48000.0).empty())
        return 0;
    auto set = nuvarel::SofaHrirs::read (path, 48000.0);
    if (! set.valid())
        return 0;
    std::vector<float> left (static_cast<size_t> (set.taps())), right (left.size());
    const float directions[][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { -1, 0, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, 0 } };
    for (const auto& d : directions)
    {
        float dl = 0, dr = 0;
        set.filters (d[0], d[1], d[2], left.data(), right.data(), dl, dr);
        for (size_t i = 0; i < left.size(); ++i)
            if (! std::isfinite (left[i]) || ! std::isfinite (right[i]))
                __builtin_trap();
    }
    return 0;
}
