#pragma once
// What a benchmark runs against zita-convolver: our engine, or the plug-in's processBlock.

#include <cstddef>
#include <cstdint>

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
    /** Between calls, untimed: switches to the other of its two rooms and returns once the
        new response waits for the next process() call. False if it never arrived. */
    virtual bool changeRoom() = 0;
    /** Bytes its convolution holds for delay lines and work areas, responses excluded. */
    virtual std::size_t engineBytes() const = 0;
    /** Untimed, before each steady run: returns once the work a room's arrival sets off in
        the background (the plug-in's worker measuring its acoustics) is done, so that a
        steady run measures playing the room, not its arrival. */
    virtual void settle() {}
};
} // namespace nuvarel::bench
