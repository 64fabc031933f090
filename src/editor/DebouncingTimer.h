#pragma once

#include <juce_events/juce_events.h>

#include <functional>

// A restartable one-shot timer: every startTimer call restarts the countdown, so the
// callback runs once, that long after the last start.
class DebouncingTimer : public juce::Timer
{
public:
    DebouncingTimer() = default;

    // Restarts the countdown. The framework's timer thread can drop a restart or count
    // time from before it, so the deadline is kept here and an early tick re-arms.
    void startTimer (int milliseconds);

    void timerCallback() override;

    std::function<void()> callback;

private:
    double deadlineMs = 0.0;
};
