#pragma once
// The goals the convolution and audio-path benchmarks check on every row.

#include <cstdio>
#include <string>
#include <vector>

namespace nuvarel::bench
{
/** The goals the engine must meet, checked on every row and listed at the end. */
class Goals
{
public:
    /** Ours / zita CPU on the dense response: the ceiling where there is one, else 0. */
    static double zitaRatioCeiling (double rate, int block)
    {
        if ((rate == 192000.0 && block == 256) || (rate == 96000.0 && block == 128))
            return 0.5;
        if (rate == 48000.0 && block == 64)
            return 0.7;
        return 0.0;
    }
    /** Worst call during changes, audio-thread CPU time, in blocks of audio. */
    static constexpr double changeWorstCeiling = 0.25;
    /** ... and relative to the steady 99th percentile. */
    static constexpr double changeOverSteadyP99Ceiling = 3.0;

    const char* check (bool met, const std::string& what)
    {
        ++checked;
        if (! met)
            misses.push_back (what);
        return met ? "ok" : "MISS";
    }

    void printSummary() const
    {
        std::printf ("\ngoals: %d checked, %d missed\n", checked, static_cast<int> (misses.size()));
        for (const auto& m : misses)
            std::printf ("  missed: %s\n", m.c_str());
    }

private:
    int checked = 0;
    std::vector<std::string> misses;
};
} // namespace nuvarel::bench
