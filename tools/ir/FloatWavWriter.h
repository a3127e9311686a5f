#pragma once
// A 32-bit IEEE-float WAV writer in plain C++ that never leaves a half-written file: it
// writes beside the target and moves the finished file into place.

#include <string>
#include <vector>

namespace nuvarel
{
class FloatWavWriter
{
public:
    /** Can a file be created at `path` (its folder exists and is writable, it is not a folder)? */
    static bool canWriteTo (const std::string& path, std::string& error);

    /** Writes interleaved-by-channel audio (`channels[c][i]`, all channels the same length).
        On failure nothing is left at `path` and `error` says why. */
    static bool write (const std::string& path, const std::vector<std::vector<float>>& channels, double sampleRate,
                       std::string& error);
};
} // namespace nuvarel
