/*
 * Hands responses from a publisher to a taker through one atomic `incoming` slot. Used responses
 * go back the other way through a ring of `retiredCapacity` pointers. publish() swaps a new
 * response into the slot, and take() empties it. retire() pushes a used pointer onto the ring, and
 * popRetired() pops it back as owned so it can be freed. The ring's counters only grow, and their
 * difference is the number of pointers waiting.
 */
#include "nuvarel/ResponseHandover.h"

namespace nuvarel
{
ResponseHandover::~ResponseHandover()
{
    // Frees everything still waiting in the ring, then any response that was published but never
    // taken.
    while (popRetired() != nullptr)
    {
    }
    delete incoming.load();
}

std::unique_ptr<const PublishedResponse> ResponseHandover::publish (std::unique_ptr<const PublishedResponse> response)
{
    // A response that was published but not yet taken comes back to the caller to own. Otherwise
    // the returned pointer is null.
    return std::unique_ptr<const PublishedResponse> (incoming.exchange (response.release(), std::memory_order_acq_rel));
}

std::unique_ptr<const PublishedResponse> ResponseHandover::popRetired()
{
    // Only this function stores retiredRead, so a relaxed load is enough. The acquire on
    // retiredWritten pairs with retire()'s release, which makes the slot's pointer visible.
    const auto read = retiredRead.load (std::memory_order_relaxed);
    if (read == retiredWritten.load (std::memory_order_acquire))
        return nullptr;
    std::unique_ptr<const PublishedResponse> response (retired[read % retiredCapacity]);
    // The release store tells retire() that this slot may be reused.
    retiredRead.store (read + 1, std::memory_order_release);
    return response;
}

const PublishedResponse* ResponseHandover::take() noexcept
{
    // The cheap relaxed check skips the read-modify-write exchange when nothing is pending.
    if (incoming.load (std::memory_order_relaxed) == nullptr)
        return nullptr;
    return incoming.exchange (nullptr, std::memory_order_acq_rel);
}

bool ResponseHandover::retire (const PublishedResponse* response) noexcept
{
    if (response == nullptr)
        return true;
    const auto written = retiredWritten.load (std::memory_order_relaxed);
    // The ring is full, so the caller keeps the pointer and must retire it later.
    if (written - retiredRead.load (std::memory_order_acquire) == retiredCapacity)
        return false;
    retired[written % retiredCapacity] = response;
    retiredWritten.store (written + 1, std::memory_order_release);
    return true;
}
} // namespace nuvarel
