#pragma once
// The responses the audio thread is running, each counted by the components that run it:
// the last component to let one go retires it to the worker. The audio thread never frees;
// when the return queue is full a response waits here and is retried at the next call.
//
// Threads: everything on the audio thread, except clear(), which frees what is held and
// runs when the audio thread does not (prepare, destruction).

#include "nuvarel/ResponseHandover.h"

#include <array>

namespace nuvarel
{
class LiveResponses
{
public:
    // Two per component and the newest arrival: far more than the components of any layout.
    static constexpr int capacity = 40;

    explicit LiveResponses (ResponseHandover& returnQueue) noexcept
        : handover (returnQueue)
    {
    }
    ~LiveResponses() { clear(); }
    LiveResponses (const LiveResponses&) = delete;
    LiveResponses& operator= (const LiveResponses&) = delete;

    /** Whether one more response can be taken with room to retire everything held. */
    bool hasRoomForOneMore() const noexcept { return liveCount + unretiredCount + 1 <= capacity; }

    void hold (const PublishedResponse* response) noexcept
    {
        if (response == nullptr)
            return;
        for (int i = 0; i < liveCount; ++i)
            if (live[static_cast<std::size_t> (i)].response == response)
            {
                ++live[static_cast<std::size_t> (i)].count;
                return;
            }
        live[static_cast<std::size_t> (liveCount++)] = { response, 1 };
    }

    void release (const PublishedResponse* response) noexcept
    {
        if (response == nullptr)
            return;
        for (int i = 0; i < liveCount; ++i)
        {
            auto& entry = live[static_cast<std::size_t> (i)];
            if (entry.response != response)
                continue;
            if (--entry.count == 0)
            {
                entry = live[static_cast<std::size_t> (--liveCount)];
                retire (response);
            }
            return;
        }
    }

    /** A response taken but never held (made for another layout). */
    void retire (const PublishedResponse* response) noexcept
    {
        if (response != nullptr && ! handover.retire (response))
            unretired[static_cast<std::size_t> (unretiredCount++)] = response;
    }

    void retryRetiring() noexcept
    {
        while (unretiredCount > 0 && handover.retire (unretired[static_cast<std::size_t> (unretiredCount - 1)]))
            --unretiredCount;
    }

    void clear()
    {
        for (int i = 0; i < liveCount; ++i)
            delete live[static_cast<std::size_t> (i)].response;
        for (int i = 0; i < unretiredCount; ++i)
            delete unretired[static_cast<std::size_t> (i)];
        liveCount = unretiredCount = 0;
    }

private:
    struct Entry
    {
        const PublishedResponse* response = nullptr;
        int count = 0;
    };
    ResponseHandover& handover;
    std::array<Entry, capacity> live {};
    int liveCount = 0;
    std::array<const PublishedResponse*, capacity> unretired {};
    int unretiredCount = 0;
};
} // namespace nuvarel
