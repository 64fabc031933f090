#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace testing_support
{
// Counts the change messages of one broadcaster that reach the message thread.
class ChangeCounter : public juce::ChangeListener
{
public:
    explicit ChangeCounter (juce::ChangeBroadcaster& broadcasterToWatch);
    ~ChangeCounter() override;

    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int getCount() const noexcept { return count.load(); }

    // Pump the message loop until `target` messages have arrived in all, or until the
    // count exceeds `previousCount`.
    bool waitFor (int target, int timeoutMs = 60000) const;
    bool waitForMoreThan (int previousCount, int timeoutMs = 60000) const { return waitFor (previousCount + 1, timeoutMs); }

private:
    juce::ChangeBroadcaster& broadcaster;
    std::atomic<int> count { 0 };

    JUCE_DECLARE_NON_COPYABLE (ChangeCounter)
};
}
