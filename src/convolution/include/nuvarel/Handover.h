#pragma once
// Carries objects from the worker that makes them to the audio thread, and retired ones
// back to the worker, which frees them. One slot: the newest object wins, and one that the
// audio thread never took goes back to the worker that replaced it. The audio side never
// allocates, locks, waits, makes a system call or frees memory.
//
// Threads: publish() and popRetired() from one worker at a time; take() and retire()
// from the audio thread; construction and destruction while neither runs.

#include <array>
#include <atomic>
#include <memory>

namespace nuvarel
{
template <typename Item>
class Handover
{
public:
    static constexpr unsigned retiredCapacity = 8;

    Handover() = default;
    ~Handover()
    {
        while (popRetired() != nullptr)
        {
        }
        delete incoming.load();
    }
    Handover (const Handover&) = delete;
    Handover& operator= (const Handover&) = delete;

    /** Worker: offers `item` to the audio thread; returns the one it replaces if that was
        never taken. */
    std::unique_ptr<const Item> publish (std::unique_ptr<const Item> item)
    {
        return std::unique_ptr<const Item> (incoming.exchange (item.release(), std::memory_order_acq_rel));
    }

    /** Worker: one item the audio thread has retired, now the caller's, or nullptr. */
    std::unique_ptr<const Item> popRetired()
    {
        const auto read = retiredRead.load (std::memory_order_relaxed);
        if (read == retiredWritten.load (std::memory_order_acquire))
            return nullptr;
        std::unique_ptr<const Item> item (retired[read % retiredCapacity]);
        retiredRead.store (read + 1, std::memory_order_release);
        return item;
    }

    /** Audio thread: the newest published item, now owned by the caller, or nullptr. */
    const Item* take() noexcept
    {
        if (incoming.load (std::memory_order_relaxed) == nullptr)
            return nullptr;
        return incoming.exchange (nullptr, std::memory_order_acq_rel);
    }

    /** Audio thread: hands back an item it took, for the worker to free. False if the return
        queue is full (the worker has not collected): keep it and try again later. */
    bool retire (const Item* item) noexcept
    {
        if (item == nullptr)
            return true;
        const auto written = retiredWritten.load (std::memory_order_relaxed);
        if (written - retiredRead.load (std::memory_order_acquire) == retiredCapacity)
            return false;
        retired[written % retiredCapacity] = item;
        retiredWritten.store (written + 1, std::memory_order_release);
        return true;
    }

private:
    std::atomic<const Item*> incoming { nullptr };
    // Single producer (audio), single consumer (worker).
    std::array<const Item*, retiredCapacity> retired {};
    std::atomic<unsigned> retiredWritten { 0 };
    std::atomic<unsigned> retiredRead { 0 };
};
} // namespace nuvarel
