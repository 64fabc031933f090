#include "PluginTestSupport.h"

#include "support/CraftedAudioFiles.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace plugin_testing;

namespace
{
constexpr int timeLimitMs = 20000;

juce::AudioBuffer<float> readWhole (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> buffer (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return buffer;
}

bool extractRegion (DevuvuduzavAudioProcessor& processor, int start, int end)
{
    processor.selectionStart = start;
    processor.selectionEnd = end;
    processor.startExtraction();
    return waitForIdleEngine (processor) && processor.extractionSucceeded;
}
}

TEST (ProcessorInputPath, ADroppedPipeIsRefusedAtOnceAndThePreviousInputStays)
{
    testing_support::TemporaryFolder folder;
    auto processor = std::make_shared<DevuvuduzavAudioProcessor>();
    const auto good = writeKickFile (folder, "kick.wav", 44100.0);
    ASSERT_TRUE (loadAndWaitForResult (*processor, good));

    const auto pipe = folder.getFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    auto loaded = std::make_shared<bool> (true);

    // A load that blocks on the pipe is left behind with what it uses.
    if (! testing_support::finishesWithin (timeLimitMs, [processor, pipe, loaded] { *loaded = processor->loadInputFile (pipe); }))
    {
        new std::shared_ptr<DevuvuduzavAudioProcessor> (processor);
        FAIL() << "loading a pipe blocked";
    }

    EXPECT_FALSE (*loaded);
    EXPECT_EQ (processor->inputRefusal, "could not read this file");
    EXPECT_EQ (processor->inputFilePath, good.getFullPathName());
    EXPECT_TRUE (processor->hasInputFile());
    EXPECT_TRUE (processor->extractionSucceeded);
}

TEST (ProcessorInputPath, AFileDeletedOrReplacedAfterLoadingStillExtractsAsItWas)
{
    testing_support::TemporaryFolder folder;
    const auto kick = readWhole (writeKickFile (folder, "kick.wav", 44100.0));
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
            ASSERT_EQ (processor->extractionOutputBuffer.getNumSamples(), intact.extractionOutputBuffer.getNumSamples());

            for (int c = 0; c < intact.extractionOutputBuffer.getNumChannels(); ++c)
                EXPECT_TRUE (samplesMatch (processor->extractionOutputBuffer, c, 0, intact.extractionOutputBuffer.getNumSamples(),
                                           intact.extractionOutputBuffer, c, 0, 0.0f));
        }
    }
}
