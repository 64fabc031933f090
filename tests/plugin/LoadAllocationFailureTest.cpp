#include "AllocationCounter.h"
#include "PluginTestSupport.h"
#include "ProcessorSnapshot.h"

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace plugin_testing;
using allocation_counting::ScopedAllocationFailure;

// Fails each allocation of a file load in turn (operator new and malloc alike), from the
// first until a load runs without meeting one: wherever the heap runs out, the file is
// refused and nothing has changed. Over an earlier file, and as the first file of all.
TEST (LoadAllocationFailureTest, ALoadThatRunsOutOfMemoryAnywhereIsRefusedAndChangesNothing)
{
    if (! allocation_counting::canCountAllocations())
        GTEST_SKIP() << allocation_counting::notCountingMessage;

    testing_support::TemporaryFolder folder;

    // Another rate, so that a load rescales the envelopes and changes the engine's and the
    // preview's rates.
    const auto first = writeKickFile (folder, "first.wav", 44100.0);
    const auto second = writeKickFile (folder, "second.wav", 48000.0);

    // A state without an input file: applying it asks the engine for an extraction, which
    // must not find the refused file.
    juce::MemoryBlock stateWithoutInput;
    DevuvuduzavAudioProcessor().getStateInformation (stateWithoutInput);

    // The earlier file loaded through a link that names a pipe by the time the next load
    // fails: the engine must get its reader back, not open the path again.
    const auto link = folder.getFile ("first-link.wav");
    const auto pipe = folder.getFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        const char* what;
        bool overAnEarlierFile, throughALinkSwitchedToAPipe;
    } cases[] = {
        { "over an earlier file", true, false },
        { "over an earlier file whose link names a pipe now", true, true },
        { "the first file", false, false },
    };

    for (const auto& [what, overAnEarlierFile, throughALinkSwitchedToAPipe] : cases)
    {
        SCOPED_TRACE (what);
        std::unique_ptr<DevuvuduzavAudioProcessor> processor;

        const auto start = [&, overAnEarlierFile = overAnEarlierFile, viaLink = throughALinkSwitchedToAPipe]
        {
            processor = std::make_unique<DevuvuduzavAudioProcessor>();
            processor->prepareToPlay (44100.0, 512);

            if (overAnEarlierFile)
            {
                link.deleteFile();
                ASSERT_TRUE (first.createSymbolicLink (link, true));
                ASSERT_TRUE (loadAndWaitForResult (*processor, viaLink ? link : first));
                ASSERT_TRUE (waitForIdleEngine (*processor));
                processor->selectionStart = 100;
                processor->selectionEnd = 5000;

                link.deleteFile();
                ASSERT_TRUE (pipe.createSymbolicLink (link, true));
            }
        };

        start();
        auto before = std::make_unique<Snapshot> (*processor);
        bool loadedWithoutFault = false;
        long refusals = 0;

        for (long n = 1; n <= 100000 && ! loadedWithoutFault && ! ::testing::Test::HasFailure(); ++n)
        {
            bool loaded = false, failed = false;
            {
                const ScopedAllocationFailure failure (n);
                loaded = processor->loadInputFile (second);
                failed = failure.hasFailed();
            }

            SCOPED_TRACE ("failing allocation " + std::to_string (n));

            if (! failed)
            {
                EXPECT_TRUE (loaded);
                EXPECT_EQ (processor->inputFilePath, second.getFullPathName());
                loadedWithoutFault = true;
            }
            else if (loaded)
            {
                // Something on the way coped with the failure itself: the load is complete.
                EXPECT_EQ (processor->inputFilePath, second.getFullPathName());
                EXPECT_EQ (processor->getInputSampleRate(), 48000.0);
                EXPECT_FALSE (processor->isSuspended());
                waitForIdleEngine (*processor);
                start();
                before = std::make_unique<Snapshot> (*processor);
            }
            else
            {
                ++refusals;
                EXPECT_EQ (processor->inputRefusal, "could not read this file");
                before->expectUnchangedIn (*processor);

                if (! overAnEarlierFile)
                {
                    processor->setStateInformation (stateWithoutInput.getData(), static_cast<int> (stateWithoutInput.getSize()));
                    EXPECT_FALSE (processor->extractor.isWorkPending() || processor->extractor.isBusy());
                }
            }
        }

        EXPECT_TRUE (loadedWithoutFault);
        EXPECT_GT (refusals, 0);
        waitForIdleEngine (*processor);
    }
}
