/*
 * Each Scope calls enter on construction and leave on destruction; under the lock, only the first
 * enter suspends the processor and only the last leave resumes it.
 */
#include "plugin/ProcessingSuspension.h"

ProcessingSuspension::ProcessingSuspension (juce::AudioProcessor& processorToSuspend) noexcept
    : processor (processorToSuspend)
{
}

ProcessingSuspension::Scope::Scope (ProcessingSuspension& suspension) : owner (suspension)
{
    owner.enter();
}

ProcessingSuspension::Scope::~Scope()
{
    owner.leave();
}

void ProcessingSuspension::enter()
{
    const juce::ScopedLock sl (lock);

    // Post-increment: a depth of 0 going to 1 suspends, while 1 going to 2 only counts.
    if (depth++ == 0)
        processor.suspendProcessing (true);
}

void ProcessingSuspension::leave()
{
    const juce::ScopedLock sl (lock);
    jassert (depth > 0);

    if (--depth == 0)
        processor.suspendProcessing (false);
}
