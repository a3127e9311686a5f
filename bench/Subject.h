#pragma once
// What a benchmark runs against zita-convolver: our engine, or the plug-in's processBlock.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace nuvarel::bench
{
/** What a benchmark runs against zita. */
class Subject
{
public:
    virtual ~Subject() = default;
    /** Puts `count` (at most kWarmUpBlock) samples of noise() from sample `start` in its
        input, untimed. */
    virtual void fill (std::int64_t start, int count) = 0;
    /** Plays what fill() put there, leaving the output where output() finds it. */
    virtual void process (int count) = 0;
    virtual const float* output (int channel) const = 0;
    /** Between calls, untimed: asks for the other of its two rooms and returns at once. The
        room is made in the background (the plug-in's worker, or a thread of the benchmark's
        on another core) while calls go on, as in a host; a later process() call takes it. */
    virtual void requestRoomChange() = 0;
    /** Between calls: true once the requested room waits for the next process() call. */
    virtual bool roomChangeReady() const = 0;
    /** Between calls: names the response that plays; it changes in the call that takes a
        new one. */
    virtual std::uint64_t playingResponse() const = 0;
    /** Bytes its convolution holds for delay lines and work areas, responses excluded. */
    virtual std::size_t engineBytes() const = 0;
    /** CPU time, in seconds, of the threads the instance started itself (the plug-in's
        worker): its own, like the calls'. */
    virtual double ownThreadsCpuSeconds() const { return 0.0; }
    /** Untimed, before each steady run: returns once the work a room's arrival sets off in
        the background (the plug-in's worker measuring its acoustics) is done, so that a
        steady run measures playing the room, not its arrival. */
    virtual void settle() {}

    /** A room change with the audio clock stopped: asks for the other room and returns once
        it waits for the next process() call. False if it never arrived. */
    bool changeRoom()
    {
        requestRoomChange();
        const auto deadline = std::chrono::steady_clock::now() + kRoomTimeout;
        while (! roomChangeReady())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    /** A room that takes longer than this to arrive has hung: the benchmark stops. */
    static constexpr std::chrono::seconds kRoomTimeout { 30 };
};
} // namespace nuvarel::bench
