#pragma once

#include <functional>

namespace testing_support
{
// Runs the message loop of the calling (message) thread until the condition holds or the
// time-out passes; returns whether the condition held.
bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs the message loop for a fixed time, delivering whatever is pending.
void runMessageLoopFor (int milliseconds);
}
