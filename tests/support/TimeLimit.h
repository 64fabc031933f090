#pragma once

#include <functional>

namespace testing_support
{
// Runs the work on a thread of its own and waits for it at most timeoutMs, so that a hang
// fails the test instead of stopping the run. False when the work has not finished by
// then: it is left running, so whatever it uses must then be left alive (leaked) too.
// The calling thread's message loop is not run meanwhile.
bool finishesWithin (int timeoutMs, std::function<void()> work);
}
