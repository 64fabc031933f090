#include "AllocationCounter.h"
#include "PluginTestSupport.h"
#include "ProcessorSnapshot.h"

#include <gtest/gtest.h>

#include <memory>

using namespace plugin_testing;
using allocation_counting::ScopedAllocationFailure;

// Fails each allocation of a file load in turn, from the first until a load runs without
// meeting one: wherever the heap runs out, the file is refused and nothing has changed.
TEST (LoadAllocationFailureTest, ALoadThatRunsOutOfMemoryAnywhereIsRefusedAndChangesNothing)
{
    if (! allocation_counting::canCountAllocations())
        GTEST_SKIP() << allocation_counting::notCountingMessage;

    testing_support::TemporaryFolder folder;
    DevuvuduzavAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);

    // Another rate, so that a load rescales the envelopes and changes the engine's rate.
    const auto first = writeKickFile (folder, "first.wav", 44100.0);
    const auto second = writeKickFile (folder, "second.wav", 48000.0);

    const auto loadFirst = [&]
    {
        ASSERT_TRUE (loadAndWaitForResult (processor, first));
        ASSERT_TRUE (waitForIdleEngine (processor));
        processor.selectionStart = 100;
        processor.selectionEnd = 5000;
    };

    loadFirst();
    auto before = std::make_unique<Snapshot> (processor);
    bool loadedWithoutFault = false;

    for (long n = 1; n <= 100000 && ! loadedWithoutFault && ! ::testing::Test::HasFailure(); ++n)
    {
        bool loaded = false, failed = false;
        {
            const ScopedAllocationFailure failure (n);
            loaded = processor.loadInputFile (second);
            failed = failure.hasFailed();
        }

        SCOPED_TRACE ("failing allocation " + std::to_string (n));

        if (! failed)
        {
            EXPECT_TRUE (loaded);
            EXPECT_EQ (processor.inputFilePath, second.getFullPathName());
            loadedWithoutFault = true;
        }
        else if (loaded)
        {
            // Something on the way coped with the failure itself: the load is complete.
            EXPECT_EQ (processor.inputFilePath, second.getFullPathName());
            EXPECT_EQ (processor.getInputSampleRate(), 48000.0);
            EXPECT_FALSE (processor.isSuspended());
            loadFirst();
            before = std::make_unique<Snapshot> (processor);
        }
        else
        {
            EXPECT_EQ (processor.inputRefusal, "could not read this file");
            before->expectUnchangedIn (processor);
        }
    }

    EXPECT_TRUE (loadedWithoutFault);
    waitForIdleEngine (processor);
}
