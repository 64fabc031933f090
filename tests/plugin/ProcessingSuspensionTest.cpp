/*
 * Checks that ProcessingSuspension counts nested scopes. The processor stays suspended until the
 * outermost scope ends, even when an inner scope is left through an exception. A throwing scope on
 * its own leaves the processor running afterwards.
 */
#include "plugin/DevuvuduzavAudioProcessor.h"
#include "plugin/ProcessingSuspension.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// A scope that a fault inside ends early.
void holdAScopeThatThrows (ProcessingSuspension& suspension)
{
    try
    {
        const ProcessingSuspension::Scope failing (suspension);
        throw std::runtime_error ("fault inside");
    }
    catch (const std::runtime_error&)
    {
    }
}
}

TEST (ProcessingSuspensionTest, OnlyTheOutermostScopeResumesEvenWhenAScopeIsLeftByAnException)
{
    DevuvuduzavAudioProcessor processor;
    ProcessingSuspension suspension (processor);

    {
        const ProcessingSuspension::Scope outer (suspension);
        EXPECT_TRUE (processor.isSuspended());

        {
            const ProcessingSuspension::Scope inner (suspension);
            EXPECT_TRUE (processor.isSuspended());
        }

        // The framework's flag alone would have been cleared by the inner resume.
        EXPECT_TRUE (processor.isSuspended());

        // The throwing scope's destructor runs during unwinding, while the outer scope still holds
        // the suspension.
        holdAScopeThatThrows (suspension);
        EXPECT_TRUE (processor.isSuspended());
    }

    EXPECT_FALSE (processor.isSuspended());

    // With no outer scope held, the unwound scope must resume processing again.
    holdAScopeThatThrows (suspension);
    EXPECT_FALSE (processor.isSuspended());
}
