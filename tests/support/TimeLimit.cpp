/*
 * Runs the work on a detached thread that signals a manual-reset event, and the caller waits on
 * that event with a timeout; the shared Run keeps work and event alive until the thread finishes.
 */
#include "support/TimeLimit.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <thread>

namespace testing_support
{
bool finishesWithin (int timeoutMs, std::function<void()> work)
{
    // Shared with the thread, which may outlive this call.
    struct Run
    {
        std::function<void()> work;
        juce::WaitableEvent finished { true };
    };

    auto run = std::make_shared<Run>();
    run->work = std::move (work);

    std::thread ([run]
    {
        run->work();
        run->finished.signal();
    }).detach();

    // On timeout this returns false while the thread keeps running and holding Run.
    return run->finished.wait (timeoutMs);
}
}
