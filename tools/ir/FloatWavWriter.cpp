/*
 * Writes 32-bit float WAV files with the standard library alone. canWriteTo checks the target with
 * std::filesystem and access(). write builds the 44-byte RIFF header in memory, streams
 * interleaved frames to "<path>.partial", and renames that file to the path only when every write
 * and the close succeeded; otherwise it removes the partial file.
 */
#include "FloatWavWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace nuvarel
{
namespace
{
// Lowest byte first, as RIFF stores integers: 0x12345678 becomes 78 56 34 12.
void putU32 (std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back (static_cast<unsigned char> (v >> (8 * i)));
}

void putU16 (std::vector<unsigned char>& out, std::uint16_t v)
{
    out.push_back (static_cast<unsigned char> (v));
    out.push_back (static_cast<unsigned char> (v >> 8));
}

void putTag (std::vector<unsigned char>& out, const char* tag) { out.insert (out.end(), tag, tag + 4); }
} // namespace

bool FloatWavWriter::canWriteTo (const std::string& path, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = fs::absolute (path, ec);
    if (fs::is_directory (target, ec))
    {
        error = "the output is a folder: " + target.string();
        return false;
    }
    const auto folder = target.parent_path();
    if (! fs::is_directory (folder, ec) || ::access (folder.c_str(), W_OK) != 0)
    {
        error = "cannot write to " + target.string();
        return false;
    }
    return true;
}

bool FloatWavWriter::write (const std::string& path, const std::vector<std::vector<float>>& channels, double sampleRate,
                            std::string& error)
{
    const auto numChannels = static_cast<std::uint16_t> (channels.size());
    // Each channel is read up to the first channel's length.
    const auto frames = channels.empty() ? std::size_t { 0 } : channels[0].size();
    const auto dataBytes = static_cast<std::uint64_t> (frames) * numChannels * 4u;
    // RIFF sizes are 32-bit, so the samples must fit with room left for the header; stereo at 4
    // bytes a sample allows about 536 million frames.
    if (numChannels == 0 || dataBytes > 0xffffffffu - 64u)
    {
        error = "cannot write " + std::to_string (frames) + " frames to a WAV file";
        return false;
    }

    std::vector<unsigned char> header;
    const auto rate = static_cast<std::uint32_t> (sampleRate + 0.5);
    putTag (header, "RIFF");
    // The RIFF size counts what follows its own field: 4 bytes of "WAVE", 24 of the fmt chunk and
    // 8 of the data chunk's header, plus the samples.
    putU32 (header, static_cast<std::uint32_t> (36 + dataBytes));
    putTag (header, "WAVE");
    putTag (header, "fmt ");
    putU32 (header, 16);
    putU16 (header, 3); // IEEE float
    putU16 (header, numChannels);
    putU32 (header, rate);
    // Byte rate, then block align: at 48000 Hz stereo, 48000 * 2 * 4 = 384000 bytes a second and 8
    // bytes a frame.
    putU32 (header, rate * numChannels * 4u);
    putU16 (header, static_cast<std::uint16_t> (numChannels * 4u));
    putU16 (header, 32);
    putTag (header, "data");
    putU32 (header, static_cast<std::uint32_t> (dataBytes));

    const auto temporary = path + ".partial";
    auto* file = std::fopen (temporary.c_str(), "wb");
    if (file == nullptr)
    {
        error = "cannot write to " + path;
        return false;
    }
    bool ok = std::fwrite (header.data(), 1, header.size(), file) == header.size();
    std::vector<float> frame (numChannels);
    for (std::size_t i = 0; ok && i < frames; ++i)
    {
        for (std::size_t c = 0; c < numChannels; ++c)
            frame[c] = channels[c][i]; // little-endian floats, as the machine holds them
        ok = std::fwrite (frame.data(), sizeof (float), frame.size(), file) == frame.size();
    }
    ok = (std::fclose (file) == 0) && ok;
    if (ok)
        ok = std::rename (temporary.c_str(), path.c_str()) == 0;
    if (! ok)
    {
        std::remove (temporary.c_str());
        error = "writing " + path + " failed";
    }
    return ok;
}
} // namespace nuvarel
