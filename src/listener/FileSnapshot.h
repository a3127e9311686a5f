#pragma once
// A private copy of a file's bytes, so that what was checked is what is read.

#include <string>

namespace nuvarel
{
/** The file's bytes in an anonymous in-memory file (memfd), reachable by a path for as long
    as the snapshot lives, and by a forked child that inherits it. */
class FileSnapshot
{
public:
    static constexpr long long kMaxBytes = 512ll << 20;

    static FileSnapshot of (const std::string& path);
    ~FileSnapshot();
    FileSnapshot (FileSnapshot&&) noexcept;
    FileSnapshot& operator= (FileSnapshot&&) = delete;

    /** A path to the copy (/proc/self/fd/N); empty when there is no copy. */
    const std::string& path() const { return where; }
    /** Why there is no copy (the file cannot be opened, is too large, ...); empty otherwise. */
    const std::string& problem() const { return why; }

private:
    FileSnapshot() = default;
    int fd = -1;
    std::string where, why;
};
} // namespace nuvarel
