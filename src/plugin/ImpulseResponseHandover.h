#pragma once
// One finished impulse response on its way from the rebuild worker to the thread that
// processes audio. JUCE's convolution must be loaded only by the thread that also
// prepares, resets and runs it, so the worker leaves each response here and that thread
// takes it when it next gets the chance. One slot, the newest response wins; the taking
// side never waits, and a replaced response is freed on the worker.

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <thread>

namespace nuvarel
{
class ImpulseResponseHandover
{
public:
    /** Worker side. Waits only while the audio side is taking a response (a few
        instructions). */
    void publish (juce::AudioBuffer<float>&& response, double sampleRate)
    {
        for (;;)
        {
            auto expected = static_cast<int> (empty);
            if (state.compare_exchange_weak (expected, busy))
                break;
            expected = full;
            if (state.compare_exchange_weak (expected, busy))
                break;
            std::this_thread::yield();
        }
        slot = std::move (response); // frees a response nobody took, here on the worker
        slotSampleRate = sampleRate;
        state.store (full);
    }

    /** Audio side: hands a waiting response to `load (buffer&&, sampleRate)` and returns
        at once if there is none or the worker is mid-publish. */
    template <typename Load>
    void takeInto (Load&& load)
    {
        auto expected = static_cast<int> (full);
        if (! state.compare_exchange_strong (expected, busy))
            return;
        load (std::move (slot), slotSampleRate);
        state.store (empty);
    }

private:
    enum : int
    {
        empty,
        full,
        busy
    };
    std::atomic<int> state { empty };
    juce::AudioBuffer<float> slot;
    double slotSampleRate = 0.0;
};
} // namespace nuvarel
