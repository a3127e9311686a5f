#pragma once
// Wakes the rebuild worker when a parameter changes on the message thread (the window, a
// host's own controls, OSC), so a knob is built at once even while the worker looks seldom.
// A change read on a thread that processes audio (a host's automation) wakes nothing: waking
// a thread is a system call; the worker finds it at its next look. Hosts never process audio
// on the message thread in real time, but a test or an offline render may: a thread that has
// run a block is never woken from.
//
// Threads: constructed and destroyed with the processor; noteAudioThread() from the thread
// that processes audio, at every block; parameterValueChanged() on whatever thread sets a
// parameter, the audio thread included: it only compares thread ids, the message thread's
// read once at construction (asking JUCE later, "is this the message thread", takes a lock).

#include "RebuildWorker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace nuvarel
{
class ParameterChangeWake : private juce::AudioProcessorParameter::Listener
{
public:
    ParameterChangeWake (juce::AudioProcessor& processor, RebuildWorker& worker);
    ~ParameterChangeWake() override;

    /** The worker looks now if this is the message thread and no audio was processed on it;
        otherwise nothing happens. */
    void wakeIfOnMessageThread();

    /** The thread processing audio, at every block: never one to wake the worker from. */
    void noteAudioThread() noexcept
    {
        audioThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);
    }

private:
    void parameterValueChanged (int, float) override { wakeIfOnMessageThread(); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    RebuildWorker& worker;
    juce::Thread::ThreadID messageThread = nullptr; // none without JUCE's message manager: changes wait for a look
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeWake)
};
} // namespace nuvarel
