/*
 * Tests saving the extraction result. A result must be written as 24-bit WAV at the input's rate
 * and with the result's channel count, whatever the chosen file's extension. It must fully replace
 * longer files and write nothing without an input, without a result or for an empty file. Further
 * tests cover the file the save dialog starts at and the open dialog's wildcard against the
 * registered formats. A fixture loads a 48 kHz stereo AIFF into one processor, lets its own
 * extraction finish, then installs a chosen buffer as the result.
 */
#include "PluginTestSupport.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// 24-bit samples are read back within one step of the integer scale.
constexpr float twentyFourBitStep = 1.0f / 8388607.0f;

// Writes the buffer as 24-bit AIFF and returns false if the stream or the writer cannot be made.
bool writeAiffFile (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate)
{
    // The file is deleted first because a JUCE output stream on an existing file writes from its
    // end, which would leave the old bytes in front.
    file.deleteFile();
    auto stream = file.createOutputStream();

    if (stream == nullptr)
        return false;

    juce::AiffAudioFormat format;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), 24, {}, 0));

    if (writer == nullptr)
        return false;

    // The writer owns the stream only once it exists; released after that check, the stream is
    // still freed by the unique pointer when creation fails.
    stream.release();
    // The writer completes the file when it is destroyed on return.
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Whatever its name says, the saved file is read as WAV.
std::unique_ptr<juce::AudioFormatReader> openAsWav (const juce::File& file)
{
    // The reader is asked to delete the stream if opening fails, and is null when the bytes are
    // not WAV.
    juce::WavAudioFormat wav;
    return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
}

class ProcessorResultFileTest : public ::testing::Test
{
protected:
    // Loads a 48 kHz AIFF input, lets its own extraction end, then puts the given buffer in
    // place as the result.
    void loadInputWithResult (const juce::AudioBuffer<float>& result)
    {
        testing_support::SyntheticKick kick;
        kick.sampleRate = 48000.0;
        kick.numChannels = 2;
        ASSERT_TRUE (writeAiffFile (input, testing_support::makeSyntheticKick (kick), kick.sampleRate));
        ASSERT_TRUE (processor.loadInputFile (input));
        ASSERT_TRUE (plugin_testing::waitForIdleEngine (processor));
        // The same buffer is passed for both of takeOverResult's buffers.
        plugin_testing::takeOverResult (processor, result, result);
        // Confirms the given buffer replaced the on-load result.
        ASSERT_EQ (processor.extractionOutputBuffer.getNumSamples(), result.getNumSamples());
    }

    testing_support::TemporaryFolder folder;
    // Declared after folder, so the folder exists when this path is made from it.
    juce::File input = folder.getFile ("take.aiff");
    DevuvuduzavAudioProcessor processor;
};
}

TEST_F (ProcessorResultFileTest, WritesTheResultAs24BitWavAtTheInputRate)
{
    for (const int channels : { 2, 1 })
    {
        SCOPED_TRACE (channels);
        const auto result = plugin_testing::makeRamp (channels, 9000);
        loadInputWithResult (result);

        const auto output = folder.getFile ("kick " + juce::String (channels) + ".wav");
        processor.saveOutputToFile (output);

        const auto reader = openAsWav (output);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, static_cast<unsigned int> (channels));
        // The rate comes from the 48 kHz input, not from the 44.1 kHz used elsewhere.
        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        ASSERT_EQ (reader->lengthInSamples, 9000);

        juce::AudioBuffer<float> readBack (channels, 9000);
        ASSERT_TRUE (reader->read (&readBack, 0, 9000, 0, true, true));

        for (int channel = 0; channel < channels; ++channel)
            EXPECT_TRUE (plugin_testing::samplesMatch (readBack, channel, 0, 9000, result, channel, 0, twentyFourBitStep));
    }
}

TEST_F (ProcessorResultFileTest, SavingUnderTheOfferedNameWritesWavWhateverTheExtension)
{
    const auto result = plugin_testing::makeRamp (2, 4800);
    loadInputWithResult (result);

    // The offered name ends in .aiff, as the dialog test shows, yet the content must still be WAV.
    const auto chosen = processor.getSaveDialogStartFile();
    processor.saveOutputToFile (chosen);

    EXPECT_TRUE (chosen.existsAsFile());
    const auto reader = openAsWav (chosen);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->lengthInSamples, 4800);
}

TEST_F (ProcessorResultFileTest, SavingOverALongerFileLeavesNoTail)
{
    loadInputWithResult (plugin_testing::makeRamp (2, 2000));

    const auto fresh = folder.getFile ("fresh.wav");
    processor.saveOutputToFile (fresh);
    ASSERT_TRUE (fresh.existsAsFile());

    // A longer WAV file and a longer file of other bytes at the chosen path.
    const auto overWav = folder.getFile ("over.wav");
    ASSERT_TRUE (testing_support::writeWavFile (overWav, plugin_testing::makeRamp (2, 200000), 44100.0));
    const auto overBytes = folder.getFile ("over.bin");
    juce::MemoryBlock noise (3000000);
    // The bytes are not audio, so any leftover of them after saving would show in the comparison.
    noise.fillWith (0x5a);
    ASSERT_TRUE (overBytes.replaceWithData (noise.getData(), noise.getSize()));

    for (const auto& file : { overWav, overBytes })
    {
        SCOPED_TRACE (file.getFileName());
        ASSERT_GT (file.getSize(), fresh.getSize());
        processor.saveOutputToFile (file);

        juce::MemoryBlock saved, expected;
        ASSERT_TRUE (file.loadFileAsData (saved));
        ASSERT_TRUE (fresh.loadFileAsData (expected));
        // Byte equality with a save to a new file shows the longer content was cut, not
        // overwritten in part.
        EXPECT_EQ (saved, expected);
    }
}

TEST_F (ProcessorResultFileTest, WritesNothingWithoutAnInputOrAResult)
{
    const auto target = folder.getFile ("target.wav");
    const juce::String previousContent ("not to be touched");

    for (const bool existing : { false, true })
    {
        SCOPED_TRACE (existing ? "over an existing file" : "to a new file");

        if (existing)
            ASSERT_TRUE (target.replaceWithText (previousContent));
        else
            target.deleteFile();

        auto expectUntouched = [&]
        {
            EXPECT_EQ (target.existsAsFile(), existing);
            if (existing)
            {
                EXPECT_EQ (target.loadFileAsString(), previousContent);
            }
        };

        // A result but no input file.
        {
            DevuvuduzavAudioProcessor noInput;
            // A result exists here, yet without an input file nothing may be written.
            plugin_testing::takeOverResult (noInput, plugin_testing::makeRamp (2, 1000), plugin_testing::makeRamp (2, 1000));
            ASSERT_GT (noInput.extractionOutputBuffer.getNumSamples(), 0);
            noInput.saveOutputToFile (target);
            expectUntouched();
        }

        // An input whose extraction has not finished: loading a file empties the result.
        {
            DevuvuduzavAudioProcessor fresh;
            const auto kick = plugin_testing::writeKickFile (folder, "kick.wav", 44100.0);
            plugin_testing::takeOverResult (fresh, plugin_testing::makeRamp (2, 1000), plugin_testing::makeRamp (2, 1000));
            ASSERT_TRUE (fresh.loadInputFile (kick));
            // The load clears the earlier result at once, before its own extraction ends.
            ASSERT_EQ (fresh.extractionOutputBuffer.getNumSamples(), 0);
            fresh.saveOutputToFile (target);
            expectUntouched();
        }
    }

    // A cancelled dialog's empty file.
    loadInputWithResult (plugin_testing::makeRamp (1, 1000));
    // An empty file is what a cancelled dialog gives; it must create nothing.
    processor.saveOutputToFile (juce::File());
    // Only the files created above exist, so neither the empty-file save nor the refused saves
    // made another.
    EXPECT_EQ (folder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3); // take.aiff, kick.wav, target.wav
}

TEST_F (ProcessorResultFileTest, TheSaveDialogStartsAtAFreeNameBesideTheInput)
{
    // Without an input there is no folder to start in, so an empty file.
    EXPECT_EQ (processor.getSaveDialogStartFile(), juce::File());

    loadInputWithResult (plugin_testing::makeRamp (2, 1000));

    const auto first = processor.getSaveDialogStartFile();
    EXPECT_EQ (first.getParentDirectory(), input.getParentDirectory());
    EXPECT_EQ (first.getFileExtension(), ".aiff");
    EXPECT_TRUE (first.getFileNameWithoutExtension().startsWith ("take"));
    EXPECT_NE (first, input);
    // The offered name sits beside the input, keeps its stem and extension, and never overwrites
    // it or any existing file.
    EXPECT_FALSE (first.exists());

    // With that name taken too, the next free one.
    ASSERT_TRUE (first.replaceWithText ("taken"));
    const auto second = processor.getSaveDialogStartFile();
    EXPECT_EQ (second.getParentDirectory(), input.getParentDirectory());
    EXPECT_EQ (second.getFileExtension(), ".aiff");
    EXPECT_NE (second, first);
    EXPECT_FALSE (second.exists());

    // Once nothing is at the input's path any more, the path itself.
    ASSERT_TRUE (input.deleteFile());
    // Once the input's path is free, that path itself is offered.
    EXPECT_EQ (processor.getSaveDialogStartFile(), input);
}

TEST_F (ProcessorResultFileTest, TheOpenDialogOffersExactlyTheRegisteredFormats)
{
    const auto wildcard = processor.getAudioFileWildcard();
    juce::StringArray patterns;
    patterns.addTokens (wildcard, ";", {});

    std::set<juce::String> offered (patterns.begin(), patterns.end());
    // The set drops duplicates, so a smaller set than the pattern count means a pattern repeats.
    EXPECT_EQ (offered.size(), static_cast<size_t> (patterns.size())) << "a pattern repeats: " << wildcard;

    std::set<juce::String> registered;
    for (int i = 0; i < processor.formatManager.getNumKnownFormats(); ++i)
        for (const auto& extension : processor.formatManager.getKnownFormat (i)->getFileExtensions())
            registered.insert ("*" + extension);

    EXPECT_EQ (offered, registered) << wildcard;

   #if JUCE_LINUX
    // The basic formats on this platform: WAV, AIFF, FLAC, Ogg Vorbis and MP3.
    const std::set<juce::String> basicFormats { "*.wav", "*.bwf", "*.aiff", "*.aif", "*.flac", "*.ogg", "*.mp3" };
    // On Linux the registered formats are the basic ones, so this pins the exact list.
    EXPECT_EQ (offered, basicFormats) << wildcard;
   #endif
}
