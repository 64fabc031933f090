/*
 * Registers the counter with its broadcaster on construction and removes it on destruction, so the
 * broadcaster must outlive it. waitFor pumps the message loop until the count reaches the target
 * or the timeout passes.
 */
#include "support/ChangeCounter.h"

#include "support/MessageLoop.h"

namespace testing_support
{
ChangeCounter::ChangeCounter (juce::ChangeBroadcaster& broadcasterToWatch)
    : broadcaster (broadcasterToWatch)
{
    broadcaster.addChangeListener (this);
}

ChangeCounter::~ChangeCounter()
{
    broadcaster.removeChangeListener (this);
}

bool ChangeCounter::waitFor (int target, int timeoutMs) const
{
    return runMessageLoopUntil ([this, target] { return getCount() >= target; }, timeoutMs);
}
}
