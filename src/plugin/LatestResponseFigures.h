#pragma once
// The figures of the response now playing, handed from the worker to the window as one
// unit, so a length is never shown beside the T60 of another build.
//
// Threads: publish() on the worker, latest() on the message thread (or any other that is
// not the audio thread: both take a short lock).

#include "RoomResponse.h"

#include <mutex>

namespace nuvarel
{
class LatestResponseFigures
{
public:
    void publish (const ResponseFigures& figures)
    {
        std::lock_guard<std::mutex> lock (mutex);
        current = figures;
        ++serial;
    }

    ResponseFigures latest() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return current;
    }

    /** Grows by one with every publish: lets a reader skip work when nothing new arrived. */
    unsigned long publishCount() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return serial;
    }

private:
    mutable std::mutex mutex;
    ResponseFigures current;
    unsigned long serial = 0;
};
} // namespace nuvarel
