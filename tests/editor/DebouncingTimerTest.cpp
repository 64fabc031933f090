/*
 * Tests DebouncingTimer by running a real message loop through testing_support. Each startTimer
 * restarts the countdown, and the callback fires once after the last start, leaving the timer
 * stopped. A restart from inside the callback does not re-arm the timer, and the timer can be
 * started again after firing.
 */
#include "editor/DebouncingTimer.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace
{
// A high-resolution millisecond counter, used to measure how long after the last start the
// callback ran.
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
}

TEST (DebouncingTimer, BurstOfStartsRunsTheCallbackOnceAfterTheLast)
{
    DebouncingTimer timer;
    int calls = 0;
    double calledAt = 0.0;
    timer.callback = [&] { ++calls; calledAt = nowMs(); };

    timer.startTimer (200);
    testing_support::runMessageLoopFor (100);
    // Each restart comes 100 ms into a 200 ms wait, so no deadline is reached and the count stays
    // at 0.
    timer.startTimer (200);
    testing_support::runMessageLoopFor (100);
    EXPECT_EQ (calls, 0);

    timer.startTimer (200);
    const auto lastStart = nowMs();

    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return calls > 0; }, 3000));
    // Measured from the third start, so the delay counts from the last restart, not the first.
    EXPECT_GE (calledAt - lastStart, 199.0);
    EXPECT_FALSE (timer.isTimerRunning());

    testing_support::runMessageLoopFor (450);
    EXPECT_EQ (calls, 1);
}

TEST (DebouncingTimer, RestartInsideTheCallbackIsCancelled)
{
    DebouncingTimer timer;
    int calls = 0;
    timer.callback = [&] { ++calls; timer.startTimer (50); };

    timer.startTimer (50);
    ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return calls > 0; }, 3000));
    testing_support::runMessageLoopFor (300);

    // A single call shows that the restart made inside the callback was cancelled.
    EXPECT_EQ (calls, 1);
    EXPECT_FALSE (timer.isTimerRunning());
}

TEST (DebouncingTimer, WithoutACallbackItOnlyStops)
{
    DebouncingTimer timer;
    timer.startTimer (30);
    EXPECT_TRUE (timer.isTimerRunning());

    EXPECT_TRUE (testing_support::runMessageLoopUntil ([&] { return ! timer.isTimerRunning(); }, 3000));
}

TEST (DebouncingTimer, CanBeStartedAgainAfterFiring)
{
    DebouncingTimer timer;
    int calls = 0;
    timer.callback = [&] { ++calls; };

    for (int round = 1; round <= 2; ++round)
    {
        timer.startTimer (30);
        ASSERT_TRUE (testing_support::runMessageLoopUntil ([&] { return calls == round; }, 3000));
    }

    testing_support::runMessageLoopFor (100);
    EXPECT_EQ (calls, 2);
}
