/*
 * Checks a SOFA file by reading it in a forked child, so a read that hangs or exhausts memory ends
 * only that child. The child reads the set with an address-space limit, writes any reason to a
 * pipe and exits with 0 or 1. The parent collects the pipe's text until the child closes it or the
 * deadline passes, then reaps the child, killing it if it has not finished. Only a clean exit
 * counts as no problem.
 */
#include "SofaTrial.h"
#include "SofaHrirs.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace nuvarel
{
namespace
{
// 4 GiB of address space: 4 shifted left by 30 bits.
constexpr rlim_t kMemoryLimitBytes = rlim_t { 4 } << 30;

// An address sanitizer reserves terabytes of address space for its shadow: no limit then.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitAddressSpace = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitAddressSpace = false;
#else
constexpr bool kLimitAddressSpace = true;
#endif
#else
constexpr bool kLimitAddressSpace = true;
#endif

[[noreturn]] void runChild (int out, const std::string& path, double sampleRate)
{
    if (kLimitAddressSpace)
    {
        rlimit memory { kMemoryLimitBytes, kMemoryLimitBytes };
        // Caps the child's address space, so an allocation past it fails inside the child.
        setrlimit (RLIMIT_AS, &memory);
    }
    const auto set = SofaHrirs::read (path, sampleRate);
    const std::string& reason = set.valid() ? std::string() : set.problem();
    std::size_t written = 0;
    // write may take fewer bytes than asked, so the loop continues from where the last call
    // stopped.
    while (written < reason.size())
    {
        const auto n = write (out, reason.data() + written, reason.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t> (n);
    }
    // _exit skips atexit handlers and stdio flushing, which belong to the parent's process image.
    _exit (set.valid() ? 0 : 1);
}
} // namespace

std::string SofaTrial::problemWith (const std::string& path, double sampleRate)
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return "cannot be checked (no pipe)";
    const pid_t child = fork();
    if (child < 0)
    {
        close (pipeEnds[0]);
        close (pipeEnds[1]);
        return "cannot be checked (no process)";
    }
    if (child == 0)
    {
        close (pipeEnds[0]);
        runChild (pipeEnds[1], path, sampleRate);
    }
    // The parent must close its write end, or read would never see the end of the pipe once the
    // child exits.
    close (pipeEnds[1]);

    std::string reason;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds (static_cast<int> (kTimeLimitSeconds * 1000.0));
    bool open = true;
    while (open)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watch { pipeEnds[0], POLLIN, 0 };
        const int ready = poll (&watch, 1, static_cast<int> (left.count()));
        // A signal interrupting poll is retried against the same deadline.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[256];
        const auto n = read (pipeEnds[0], chunk, sizeof chunk);
        if (n > 0)
            reason.append (chunk, static_cast<std::size_t> (n));
        else
            open = false; // the child closed its end: it has finished
    }
    close (pipeEnds[0]);

    int status = 0;
    pid_t done = 0;
    // Waits without blocking, in 2 ms steps, only until the same deadline the reading used.
    while (std::chrono::steady_clock::now() < deadline && (done = waitpid (child, &status, WNOHANG)) == 0)
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    if (done != child)
    {
        // A child that is still running is killed and then reaped with a blocking wait, so no
        // zombie is left.
        kill (child, SIGKILL);
        waitpid (child, &status, 0);
        return "damaged (reading it did not finish)";
    }
    if (WIFEXITED (status) && WEXITSTATUS (status) == 0)
        return {};
    // An exit of 1 with a reason passes the child's own one-line reason on.
    if (WIFEXITED (status) && ! reason.empty())
        return reason;
    // A child ended by a signal, or exiting without a reason, gets this generic line.
    return "damaged (reading it failed)";
}
} // namespace nuvarel
