/*
 * Tests how the processor treats the path it is handed as input. A named pipe must be refused
 * within a time limit, leaving the earlier input in place. A file deleted or overwritten after
 * loading must still extract the same samples as an intact copy. A symbolic link re-pointed at the
 * moment the load opens it must leave the engine and the preview reading the file first opened.
 * Helpers decode a whole file, run one region's extraction and wait for it, and a WAV format
 * subclass fires a path-switching action inside its first reader opening.
 */
#include "PluginTestSupport.h"
#include "StateTestSupport.h"

#include "audiofiles/WavInputFormat.h"
#include "support/CraftedAudioFiles.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace plugin_testing;

namespace
{
// Milliseconds a load of the pipe may take before it counts as blocked.
constexpr int timeLimitMs = 20000;

// Decodes the whole file into a buffer sized to its channel count and length, using JUCE's basic
// formats, so the file must be one of them.
juce::AudioBuffer<float> readWhole (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

// True only when the engine goes idle within waitForIdleEngine's wait and the extraction of
// start..end succeeded.
bool extractRegion (DevuvuduzavAudioProcessor& processor, int start, int end)
{
    processor.selectionStart = start;
    processor.selectionEnd = end;
    processor.startExtraction();
    return waitForIdleEngine (processor) && processor.extractionSucceeded;
}

// Reads WAV files as the processor's own WAV format does. The first time it is asked, the
// file being loaded is open already: it then runs its action, which points the path
// elsewhere, as a link switched while it loads would.
class PathSwitchingFormat : public WavInputFormat
{
public:
    explicit PathSwitchingFormat (std::function<void()> actionOnFirstOpening)
        : action (std::move (actionOnFirstOpening))
    {
    }

    // The caller has already opened the stream, so the action re-points the path after the file
    // was opened and before its format is read.
    OpenedInputFile openReader (std::unique_ptr<juce::InputStream> stream) override
    {
        // std::exchange empties the action before calling it, so it runs on the first opening
        // only, even if more readers are opened later.
        if (action != nullptr)
            std::exchange (action, nullptr)();

        return WavInputFormat::openReader (std::move (stream));
    }

    // Also true when the action given was empty from the start.
    bool hasSwitched() const noexcept { return action == nullptr; }

private:
    std::function<void()> action;
};
}

TEST (ProcessorInputPath, ADroppedPipeIsRefusedAtOnceAndThePreviousInputStays)
{
    testing_support::TemporaryFolder folder;
    auto processor = std::make_shared<DevuvuduzavAudioProcessor>();
    const auto good = writeKickFile (folder, "kick.wav", 44100.0);
    ASSERT_TRUE (loadAndWaitForResult (*processor, good));

    const auto pipe = folder.getFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    // Held by shared pointer so that a load still blocked past the time limit writes into a flag
    // that outlives this test.
    auto loaded = std::make_shared<bool> (true);

    // A load that blocks on the pipe is left behind with what it uses.
    if (! testing_support::finishesWithin (timeLimitMs, [processor, pipe, loaded] { *loaded = processor->loadInputFile (pipe); }))
    {
        // A copy that is never freed keeps the processor alive for a load thread still blocked on
        // the pipe after the test has failed.
        new std::shared_ptr<DevuvuduzavAudioProcessor> (processor);
        FAIL() << "loading a pipe blocked";
    }

    EXPECT_FALSE (*loaded);
    EXPECT_EQ (processor->inputRefusal, "could not read this file");
    // The refused path does not replace the earlier input, and that input's result remains.
    EXPECT_EQ (processor->inputFilePath, good.getFullPathName());
    EXPECT_TRUE (processor->hasInputFile());
    EXPECT_TRUE (processor->extractionSucceeded);
}

TEST (ProcessorInputPath, AFileDeletedOrReplacedAfterLoadingStillExtractsAsItWas)
{
    testing_support::TemporaryFolder folder;
    const auto kick = readWhole (writeKickFile (folder, "kick.wav", 44100.0));
    // The same FLAC bytes are written under three names, so all three processors start from
    // identical inputs.
    const auto flac = testing_support::encodeFlac (kick, 44100.0, 24);
    const auto write = [&folder, &flac] (const juce::String& name)
    {
        const auto file = folder.getFile (name);
        file.replaceWithData (flac.getData(), flac.getSize());
        return file;
    };

    DevuvuduzavAudioProcessor intact, deleted, replaced;
    ASSERT_TRUE (loadAndWaitForResult (intact, write ("intact.flac")));
    const auto deletedFile = write ("deleted.flac");
    ASSERT_TRUE (loadAndWaitForResult (deleted, deletedFile));
    const auto replacedFile = write ("replaced.flac");
    ASSERT_TRUE (loadAndWaitForResult (replaced, replacedFile));

    // Both changes come after loading, so extraction can match only if it reads what was opened,
    // not the path.
    ASSERT_TRUE (deletedFile.deleteFile());
    ASSERT_TRUE (replacedFile.replaceWithText ("something else now"));

    // Regions the first extraction did not read, so that the engine must seek in the file.
    const std::pair<int, int> regions[] = { { 4000, 20000 }, { 100, 9000 } };

    for (const auto& [start, end] : regions)
    {
        SCOPED_TRACE (juce::String (start) + ".." + juce::String (end));
        ASSERT_TRUE (extractRegion (intact, start, end)) << intact.extractionMessage;

        for (auto* processor : { &deleted, &replaced })
        {
            ASSERT_TRUE (extractRegion (*processor, start, end)) << processor->extractionMessage;
            // Equal lengths first, so the zero-tolerance comparison below covers every sample.
            ASSERT_EQ (processor->extractionOutputBuffer.getNumSamples(), intact.extractionOutputBuffer.getNumSamples());

            for (int c = 0; c < intact.extractionOutputBuffer.getNumChannels(); ++c)
                EXPECT_TRUE (samplesMatch (processor->extractionOutputBuffer, c, 0, intact.extractionOutputBuffer.getNumSamples(),
                                           intact.extractionOutputBuffer, c, 0, 0.0f));
        }
    }
}

// The file is opened once, for the preview, the engine and all: a link that names another
// file, a pipe or nothing from the moment the load has opened it changes nothing of what
// they read. A dropped file and a saved state's file alike.
TEST (ProcessorInputPath, ThePreviewAndTheEngineReadTheFileOpenedWhateverItsPathNamesByThen)
{
    testing_support::TemporaryFolder folder;
    const auto kickFile = writeKickFile (folder, "kick.wav", 44100.0);
    const auto kick = readWhole (kickFile);
    auto reversed = kick;
    reversed.reverse (0, reversed.getNumSamples());
    const auto otherFile = writeAudioFile (folder, "other.wav", reversed, 44100.0);
    const auto pipe = folder.getFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    // The link that is loaded; its target is changed during the load by the switching format.
    const auto link = folder.getFile ("input.swap");

    juce::MemoryBlock defaultState;
    // A default instance's state, used as the template whose input path is replaced for the
    // saved-state way.
    DevuvuduzavAudioProcessor().getStateInformation (defaultState);

    const struct
    {
        const char* what;
        bool fromState;
    } ways[] = { { "dropped", false }, { "from a saved state", true } };

    const struct
    {
        const char* what;
        juce::File target; // none: the link is removed
    } switches[] = {
        { "another recording", otherFile },
        { "a pipe", pipe },
        { "nothing", juce::File() },
    };

    for (const auto& way : ways)
    {
        SCOPED_TRACE (way.what);

        const auto load = [&way, &defaultState] (DevuvuduzavAudioProcessor& processor, const juce::File& file)
        {
            processor.prepareToPlay (44100.0, 512);

            if (! way.fromState)
                return processor.loadInputFile (file);

            auto state = state_testing::xmlOf (defaultState);
            // Only the input path differs from the default state, so the load comes through the
            // state's own path handling.
            state->getChildByName ("INPUTFILEPATH")->setAttribute ("value", file.getFullPathName());
            state_testing::load (processor, *state);
            // For a state there is no return value, so success is the processor keeping the path
            // given.
            return processor.inputFilePath == file.getFullPathName();
        };

        for (const auto& [what, target] : switches)
        {
            SCOPED_TRACE (juce::String ("the link then names ") + what);

            // The same file by its own name, to compare with, through the same steps.
            DevuvuduzavAudioProcessor reference;
            ASSERT_TRUE (load (reference, kickFile));
            ASSERT_TRUE (waitForIdleEngine (reference));

            link.deleteFile();
            // Before the load, the link names the kick file, the same file the reference loaded by
            // name.
            ASSERT_TRUE (kickFile.createSymbolicLink (link, true));

            DevuvuduzavAudioProcessor processor;
            // The target is captured by value; an empty target only removes the link.
            auto* switching = new PathSwitchingFormat ([&link, target = target]
            {
                link.deleteFile();

                if (target != juce::File())
                    target.createSymbolicLink (link, true);
            });
            processor.formatManager.clearFormats();
            // The manager takes ownership of the format and makes it the default, so switching
            // stays valid while processor lives and is the only format tried.
            processor.formatManager.registerFormat (switching, true);

            ASSERT_TRUE (load (processor, link));
            // Confirms the switch happened during the load, so everything read afterwards comes
            // after the path changed.
            ASSERT_TRUE (switching->hasSwitched());
            ASSERT_TRUE (waitForIdleEngine (processor));
            EXPECT_TRUE (processor.extractor.hasReader());
            EXPECT_EQ (processor.extractionSucceeded, reference.extractionSucceeded) << processor.extractionMessage;

            // Regions beyond the on-load extraction make the engine read the file again after the
            // switch.
            const std::pair<int, int> regions[] = { { 100, 9000 }, { 4000, 20000 } };

            for (const auto& [start, end] : regions)
            {
                SCOPED_TRACE (juce::String (start) + ".." + juce::String (end));
                ASSERT_TRUE (extractRegion (reference, start, end)) << reference.extractionMessage;
                ASSERT_TRUE (extractRegion (processor, start, end)) << processor.extractionMessage;
                const auto& expected = reference.extractionOutputBuffer;
                ASSERT_EQ (processor.extractionOutputBuffer.getNumSamples(), expected.getNumSamples());

                for (int c = 0; c < expected.getNumChannels(); ++c)
                    EXPECT_TRUE (samplesMatch (processor.extractionOutputBuffer, c, 0, expected.getNumSamples(), expected, c, 0, 0.0f));
            }

            // The preview plays the same file.
            processor.selectionStart = 3000;
            processor.selectionEnd = 9000;
            processor.playInputSelection();
            juce::AudioBuffer<float> block (2, 512);
            block.clear();
            juce::MidiBuffer midi;
            renderLikeHost (processor, block, midi);

            for (int c = 0; c < 2; ++c)
                EXPECT_TRUE (samplesMatch (block, c, 0, 512, kick, c, 3000, 1.0e-5f));
        }
    }
}
