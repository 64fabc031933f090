#include "editor/DebouncingTimer.h"

#include <cmath>

void DebouncingTimer::startTimer (int milliseconds)
{
    deadlineMs = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, milliseconds);
    juce::Timer::startTimer (milliseconds);
}

void DebouncingTimer::timerCallback()
{
    const auto remainingMs = deadlineMs - juce::Time::getMillisecondCounterHiRes();

    if (remainingMs >= 1.0)
    {
        juce::Timer::startTimer (static_cast<int> (std::ceil (remainingMs)));
        return;
    }

    if (callback)
        callback();

    // Stopping after the call also cancels a restart made inside the callback.
    stopTimer();
}
