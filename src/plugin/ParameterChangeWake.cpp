/*
 * Listens to every parameter from construction to destruction, so each change calls
 * wakeIfOnMessageThread.
 */
#include "ParameterChangeWake.h"

namespace nuvarel
{
ParameterChangeWake::ParameterChangeWake (juce::AudioProcessor& owner, RebuildWorker& rebuildWorker)
    : processor (owner),
      worker (rebuildWorker)
{
    // A host may make the plug-in on another thread; JUCE knows its message thread anyway.
    if (auto* messageManager = juce::MessageManager::getInstanceWithoutCreating())
        messageThread = messageManager->getCurrentMessageThread();
    for (auto* parameter : processor.getParameters())
        parameter->addListener (this);
}

ParameterChangeWake::~ParameterChangeWake()
{
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (this);
}

void ParameterChangeWake::wakeIfOnMessageThread()
{
    const auto current = juce::Thread::getCurrentThreadId();
    // Only thread ids are compared; with no message manager at construction, messageThread stays
    // null and nothing wakes.
    if (messageThread != nullptr && current == messageThread && current != audioThread.load (std::memory_order_relaxed))
        worker.wake();
}
} // namespace nuvarel
