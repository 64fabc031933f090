// The kick a request gives, whatever results came before it and across a saved state.
#include "PluginTestSupport.h"
#include "StateTestSupport.h"

#include "extraction/LevelScale.h"
#include "support/BufferChecks.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Sets the selection and asks for an extraction as the editor does, then waits for its take-over.
::testing::AssertionResult extractSelection (DevuvuduzavAudioProcessor& processor, int start, int end)
{
    processor.selectionStart = start;
    processor.selectionEnd = end;
    processor.startExtraction();

    if (! plugin_testing::waitForIdleEngine (processor))
        return ::testing::AssertionFailure() << "the extraction of " << start << ".." << end << " did not end";

    if (! processor.extractionSucceeded)
        return ::testing::AssertionFailure() << start << ".." << end << ": " << processor.extractionMessage;

    return ::testing::AssertionSuccess();
}

// Every stage that reads an envelope on, each envelope bent away from its default within the
// first 120 ms, which no result is shorter than.
void editEveryEnvelope (DevuvuduzavAudioProcessor& processor)
{
    const auto unity = static_cast<double> (decibelsToPosition (0.0f));
    const auto quiet = static_cast<double> (decibelsToPosition (-9.0f));

    processor.sensitivityEnvelope.set (processor.sensitivityEnvelope.getLength(), 0.0, 1.0,
                                       { { 40, 0.5, 0.0 }, { 900, 0.8, 0.0 }, { 4000, 0.3, 0.0 } });
    processor.noiseEnvelope.set (processor.noiseEnvelope.getLength(), 0.0, 1.0, { { 99, 0.2, 0.0 }, { 5200, 0.9, 0.0 } });
    processor.tonalEnvelope.set (processor.tonalEnvelope.getLength(), 0.0, 1.0, { { 18, 0.7, 0.0 }, { 3000, 0.1, 0.0 } });
    processor.amplitudeEnvelope.set (processor.amplitudeEnvelope.getLength(), 0.0, 1.0,
                                     { { 18, unity, 0.0 }, { 2500, quiet, 0.0 }, { 5000, unity, 0.0 } });
    processor.mixEnvelopeEnabled = true;
    processor.sensitivityEnvelopeEnabled = true;
    processor.noiseEnvelopeEnabled = true;
    processor.tonalEnvelopeEnabled = true;
    processor.amplitudeEnvelopeEnabled = true;
}

struct Settings
{
    const char* name;
    std::function<void (DevuvuduzavAudioProcessor&)> apply;
};

// Breakpoints far past what short selections give: a shorter result's take-over must leave
// them where they are, or the next request and a state saved then ask for another kick.
void placeBreakpointsLate (DevuvuduzavAudioProcessor& processor)
{
    editEveryEnvelope (processor);
    processor.sensitivityEnvelope.set (60000, 0.0, 1.0, { { 40, 0.5, 0.0 }, { 12000, 0.75, 0.0 }, { 40000, 0.2, 0.0 } });
    processor.amplitudeEnvelope.set (60000, 0.0, 1.0,
                                     { { 18, static_cast<double> (decibelsToPosition (0.0f)), 0.0 },
                                       { 25000, static_cast<double> (decibelsToPosition (-12.0f)), 0.0 } });
}

const Settings settingsCases[] = {
    { "the default envelopes", [] (DevuvuduzavAudioProcessor&) {} },
    { "every envelope edited, and a gain", [] (DevuvuduzavAudioProcessor& p)
      {
          editEveryEnvelope (p);
          p.level = -3.0;
      } },
    { "breakpoints past a short result's end", placeBreakpointsLate },
};

class ProcessorRepeatedExtractionTest : public ::testing::Test
{
protected:
    testing_support::TemporaryFolder folder;
};
}

// The same selection and settings give the same kick, sample for sample, after the on-load
// result, after itself and after longer and shorter results of other selections.
TEST_F (ProcessorRepeatedExtractionTest, IdenticalRequestsGiveIdenticalKicksWhateverCameBefore)
{
    const auto file = plugin_testing::writeKickFile (folder, "kick.wav", 44100.0, 1.6);

    struct Before
    {
        const char* name;
        int start, end; // 0, 0: only the on-load result
    };

    const Before befores[] = {
        { "the same selection", 0, 30000 },
        { "a longer selection", 0, 66000 },
        { "a shorter selection", 200, 8000 },
        { "a late selection", 20000, 40000 },
    };

    for (const auto& settings : settingsCases)
    {
        SCOPED_TRACE (settings.name);

        // The reference: right after the on-load result.
        DevuvuduzavAudioProcessor first;
        ASSERT_TRUE (plugin_testing::loadAndWaitForResult (first, file));
        ASSERT_TRUE (plugin_testing::waitForIdleEngine (first));
        settings.apply (first);
        ASSERT_TRUE (extractSelection (first, 0, 30000));
        const auto expected = first.extractionOutputBuffer;
        const auto expectedPlayback = first.playbackBuffer;
        EXPECT_GT (expected.getNumSamples(), 30000);

        for (const auto& before : befores)
        {
            SCOPED_TRACE (juce::String ("after ") + before.name);
            DevuvuduzavAudioProcessor processor;
            ASSERT_TRUE (plugin_testing::loadAndWaitForResult (processor, file));
            ASSERT_TRUE (plugin_testing::waitForIdleEngine (processor));
            settings.apply (processor);
            ASSERT_TRUE (extractSelection (processor, before.start, before.end));
            ASSERT_TRUE (extractSelection (processor, 0, 30000));

            EXPECT_TRUE (testing_support::sameSamples (processor.extractionOutputBuffer, expected));
            EXPECT_TRUE (testing_support::sameSamples (processor.playbackBuffer, expectedPlayback));
        }
    }
}

// A state saved right after an edit's extraction gives a new instance exactly the kick that was
// heard when it was saved.
TEST_F (ProcessorRepeatedExtractionTest, AStateSavedAfterAnExtractionRestoresThatKick)
{
    const auto file = plugin_testing::writeKickFile (folder, "kick.wav", 44100.0, 1.6);

    struct Edit
    {
        const char* name;
        int start, end;
    };

    const Edit edits[] = {
        { "a longer selection", 0, 30000 },
        { "the longest selection", 1000, 70000 },
        { "a short late selection", 4410, 9000 },
    };

    for (const auto& settings : settingsCases)
    {
        for (const auto& edit : edits)
        {
            SCOPED_TRACE (juce::String (settings.name) + ", " + edit.name);

            DevuvuduzavAudioProcessor source;
            ASSERT_TRUE (plugin_testing::loadAndWaitForResult (source, file));
            ASSERT_TRUE (plugin_testing::waitForIdleEngine (source));
            settings.apply (source);
            ASSERT_TRUE (extractSelection (source, edit.start, edit.end));
            const auto blob = state_testing::blobOf (source);

            DevuvuduzavAudioProcessor restored;
            state_testing::load (restored, blob);
            ASSERT_TRUE (plugin_testing::waitForIdleEngine (restored));
            ASSERT_TRUE (restored.extractionSucceeded) << restored.extractionMessage;
            EXPECT_TRUE (restored.stateErrorMessage.isEmpty());

            EXPECT_TRUE (testing_support::sameSamples (restored.extractionOutputBuffer, source.extractionOutputBuffer));
            EXPECT_TRUE (testing_support::sameSamples (restored.playbackBuffer, source.playbackBuffer));
            EXPECT_TRUE (testing_support::sameSamples (restored.analysedRegionBuffer, source.analysedRegionBuffer));
        }
    }
}
