/*
 * Copies a file's bytes into an anonymous in-memory file and exposes it through a /proc/self/fd
 * path. It checks the file with stat, opens it, measures its size, reads all the bytes, and writes
 * them into a memfd. Each failure sets `why` and leaves `where` empty. The move constructor hands
 * over the descriptor, leaving -1 behind, so the destructor closes it exactly once.
 */
#include "FileSnapshot.h"

#include <fstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace nuvarel
{
FileSnapshot FileSnapshot::of (const std::string& path)
{
    FileSnapshot snapshot;
    // Only a plain file: opening a pipe or a device named in a damaged project could wait
    // for ever or never end.
    struct stat status
    {
    };
    if (stat (path.c_str(), &status) != 0)
    {
        snapshot.why = "cannot be opened";
        return snapshot;
    }
    if (! S_ISREG (status.st_mode))
    {
        snapshot.why = "is not a plain file";
        return snapshot;
    }
    std::ifstream file (path, std::ios::binary | std::ios::ate);
    if (! file)
    {
        snapshot.why = "cannot be opened";
        return snapshot;
    }
    // The stream was opened at its end (ate), so tellg gives the size, or -1 on failure.
    const auto size = static_cast<long long> (file.tellg());
    if (size < 0 || size > kMaxBytes)
    {
        // The text matches kMaxBytes, which is 512 << 20.
        snapshot.why = size < 0 ? "cannot be read" : "larger than 512 MB";
        return snapshot;
    }
    std::vector<char> bytes (static_cast<std::size_t> (size));
    file.seekg (0);
    // An empty file skips the read and still gets an empty memfd copy.
    if (! bytes.empty() && ! file.read (bytes.data(), static_cast<std::streamsize> (bytes.size())))
    {
        snapshot.why = "cannot be read";
        return snapshot;
    }
    snapshot.fd = memfd_create ("nuvarel-hrtf", MFD_CLOEXEC);
    std::size_t written = 0;
    // write may be partial, so the loop continues until everything is written. A result of zero or
    // less stops it.
    while (snapshot.fd >= 0 && written < bytes.size())
    {
        const auto n = write (snapshot.fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t> (n);
    }
    // A descriptor left open here with an incomplete copy is still closed by the destructor.
    if (snapshot.fd < 0 || written != bytes.size())
    {
        snapshot.why = "cannot be copied";
        return snapshot;
    }
    snapshot.where = "/proc/self/fd/" + std::to_string (snapshot.fd);
    return snapshot;
}

FileSnapshot::FileSnapshot (FileSnapshot&& other) noexcept
    : fd (std::exchange (other.fd, -1)),
      where (std::move (other.where)),
      why (std::move (other.why))
{
}

FileSnapshot::~FileSnapshot()
{
    // A moved-from or failed snapshot holds -1 and closes nothing.
    if (fd >= 0)
        close (fd);
}
} // namespace nuvarel
