#include "plugin/DevuvuduzavAudioProcessor.h"
#include "plugin/ProcessingSuspension.h"

#include <gtest/gtest.h>

#include <stdexcept>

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

        try
        {
            const ProcessingSuspension::Scope failing (suspension);
            throw std::runtime_error ("fault inside");
        }
        catch (const std::runtime_error&)
        {
        }

        EXPECT_TRUE (processor.isSuspended());
    }

    EXPECT_FALSE (processor.isSuspended());

    try
    {
        const ProcessingSuspension::Scope outermost (suspension);
        throw std::runtime_error ("fault inside");
    }
    catch (const std::runtime_error&)
    {
    }

    EXPECT_FALSE (processor.isSuspended());
}
