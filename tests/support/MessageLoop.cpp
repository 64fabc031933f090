/*
 * Polls a condition while dispatching the calling thread's messages in 5 ms slices, up to a
 * deadline.
 */
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

namespace testing_support
{
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        // Checked once more at the deadline, so a condition met during the last slice still
        // counts.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
}
