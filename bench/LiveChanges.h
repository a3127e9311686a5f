#pragma once
// The two passes over a run of room changes: the first as a host meets them, the twin's with
// its clock stopped while each room is made, so that each call's least time is its own cost.

#include "AudioPace.h"
#include "CallTimer.h"
#include "Subject.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace nuvarel::bench
{
/** What the first pass of the changes played. */
struct LiveChanges
{
    bool arrived = true;                // every room came within Subject::kRoomTimeout
    std::vector<int> callsBeforeTaking; // per change: calls played while its room was made
    std::vector<int> callAfterChange;   // per timed call: 1 takes the room, 0 plays while it is made
};

/** The first pass: `changes` changes of room as a host meets them. Each is asked for, calls
    go on at the pace of the audio while the room is made, and the call that takes it is found
    by what plays; `callsPerChange` calls from that one on, then the next. Every call is timed
    into `timer`, from sample `from` on. */
inline LiveChanges playChangesAtAudioPace (Subject& subject, std::int64_t from, int block, double blockSeconds,
                                           int changes, int callsPerChange, CallTimer& timer)
{
    LiveChanges live;
    AudioPace pace (blockSeconds);
    for (int n = 0; n < changes; ++n)
    {
        const auto before = subject.playingResponse();
        subject.requestRoomChange();
        const auto deadline = std::chrono::steady_clock::now() + Subject::kRoomTimeout;
        int taken = -1;
        timer.begin();
        for (int k = 0; taken < 0 || k - taken < callsPerChange; ++k, from += block)
        {
            subject.fill (from, block);
            timer.time ([&] { subject.process (block); });
            if (taken < 0 && subject.playingResponse() != before)
                taken = k;
            live.callAfterChange.push_back (taken < 0 ? 0 : k - taken + 1);
            pace.waitForNextBlock();
            if (taken < 0 && std::chrono::steady_clock::now() > deadline)
            {
                timer.end();
                live.arrived = false;
                return live;
            }
        }
        timer.end();
        live.callsBeforeTaking.push_back (taken);
    }
    return live;
}

/** The twin's pass: the same calls over the same input from sample `from`, at the audio's
    pace, each room asked for with the clock stopped just before the call that took it in the
    first pass, so both take it in the same call. Every call is timed into `timer`. False if a
    room never came, or came at another call. */
inline bool replayChangesWithClockStopped (Subject& twin, std::int64_t from, int block, double blockSeconds,
                                           const std::vector<int>& callsBeforeTaking, int callsPerChange,
                                           CallTimer& timer)
{
    AudioPace pace (blockSeconds);
    const auto play = [&] (int calls)
    {
        timer.begin();
        for (int k = 0; k < calls; ++k, from += block)
        {
            twin.fill (from, block);
            timer.time ([&] { twin.process (block); });
            pace.waitForNextBlock();
        }
        timer.end();
    };
    for (const int before : callsBeforeTaking)
    {
        play (before);
        const auto playing = twin.playingResponse();
        if (! twin.changeRoom())
            return false;
        pace.restart();
        play (1);
        if (twin.playingResponse() == playing)
            return false;
        play (callsPerChange - 1);
    }
    return true;
}
} // namespace nuvarel::bench
