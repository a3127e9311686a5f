#pragma once
// Carries published responses from the worker that makes them to the audio thread, and
// retired ones back to the worker, which frees them. One slot: the newest response wins,
// and one that the audio thread never took goes back to the worker that replaced it. The
// audio side never allocates, locks, waits, makes a system call or frees memory.
//
// Threads: publish() and popRetired() from one worker at a time; take() and retire()
// from the audio thread; construction and destruction while neither runs.

#include "nuvarel/PublishedResponse.h"

#include <array>
#include <atomic>
#include <memory>

namespace nuvarel
{
class ResponseHandover
{
public:
    static constexpr unsigned retiredCapacity = 8;

    ResponseHandover() = default;
    ~ResponseHandover();
    ResponseHandover (const ResponseHandover&) = delete;
    ResponseHandover& operator= (const ResponseHandover&) = delete;

    /** Worker: offers `response` to the audio thread; returns the one it replaces if that
        was never taken. */
    std::unique_ptr<const PublishedResponse> publish (std::unique_ptr<const PublishedResponse> response);

    /** Worker: one response the audio thread has retired, now the caller's, or nullptr. */
    std::unique_ptr<const PublishedResponse> popRetired();

    /** Audio thread: the newest published response, now owned by the caller, or nullptr. */
    const PublishedResponse* take() noexcept;

    /** Audio thread: hands back a response it took, for the worker to free. False if the
        return queue is full (the worker has not collected): keep it and try again later. */
    bool retire (const PublishedResponse* response) noexcept;

private:
    std::atomic<const PublishedResponse*> incoming { nullptr };
    // Single producer (audio), single consumer (worker).
    std::array<const PublishedResponse*, retiredCapacity> retired {};
    std::atomic<unsigned> retiredWritten { 0 };
    std::atomic<unsigned> retiredRead { 0 };
};
} // namespace nuvarel
