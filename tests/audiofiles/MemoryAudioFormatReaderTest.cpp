/*
 * Tests MemoryAudioFormatReader::makeRealtimeReader, which turns a reader opened on a file into
 * one for the audio thread. For FLAC, Ogg, WAV and AIFF it must give a MemoryAudioFormatReader
 * reporting the same format name, rate, length and channels, whose samples match the file
 * reader's, zeros past the end included. A limit, in samples over all channels, decides whether
 * the file reader comes back as it was. A reader already a MemoryAudioFormatReader comes back as
 * the same object.
 */
#include "audiofiles/MemoryAudioFormatReader.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

namespace
{
// A file reader from the framework's basic formats, or null when none reads the file.
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
}

TEST (MemoryAudioFormatReader, FilesOfEveryFormatAreDecoded)
{
    testing_support::TemporaryFolder folder;
    testing_support::SyntheticKick kick;
    kick.numChannels = 2;
    kick.lengthSeconds = 0.2;
    const auto samples = testing_support::makeSyntheticKick (kick);

    for (const char* name : { "kick.flac", "kick.ogg", "kick.wav", "kick.aiff" })
    {
        SCOPED_TRACE (name);
        const auto file = folder.getFile (name);
        ASSERT_TRUE (testing_support::writeAudioFile (file, samples, kick.sampleRate));

        auto original = openReader (file);
        ASSERT_NE (original, nullptr);
        const auto format = original->getFormatName();

        // The audio thread reads the uncompressed formats from memory too: never the disk.
        auto reader = MemoryAudioFormatReader::makeRealtimeReader (openReader (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_NE (dynamic_cast<MemoryAudioFormatReader*> (reader.get()), nullptr);
        EXPECT_EQ (reader->getFormatName(), format);
        EXPECT_EQ (reader->sampleRate, original->sampleRate);
        EXPECT_EQ (reader->lengthInSamples, original->lengthInSamples);
        EXPECT_EQ (reader->numChannels, original->numChannels);

        // Reads across the end hold what the decoder gives, then zeros.
        const int length = static_cast<int> (original->lengthInSamples);
        // Starts 300 samples before the end, so of 500 samples the first 300 hold audio and the
        // last 200 lie past the end.
        const int from = length - 300;
        juce::AudioBuffer<float> expected (2, 500), actual (2, 500);
        expected.clear();
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (actual.getWritePointer (c), 1.0f, 500); // must be overwritten
        ASSERT_TRUE (original->read (&expected, 0, 500, from, true, true));
        ASSERT_TRUE (reader->read (&actual, 0, 500, from, true, true));

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 500; ++i)
                ASSERT_EQ (actual.getSample (c, i), expected.getSample (c, i)) << c << ", " << i;

        // Past the end only zeros, written over the 1.0 fill.
        EXPECT_EQ (actual.getMagnitude (300, 200), 0.0f);
        EXPECT_GT (actual.getMagnitude (0, 300), 0.0f);
    }
}

TEST (MemoryAudioFormatReader, AFileOverTheLimitKeepsItsReaderAndACopyIsNotCopiedAgain)
{
    testing_support::TemporaryFolder folder;
    juce::AudioBuffer<float> samples (2, 1000);
    samples.clear();

    for (const char* name : { "long.wav", "long.flac" })
    {
        SCOPED_TRACE (name);
        const auto file = folder.getFile (name);
        ASSERT_TRUE (testing_support::writeAudioFile (file, samples, 44100.0));

        // 2000 samples over both channels: one over the limit stays, at the limit is decoded.
        auto original = openReader (file);
        auto* kept = original.get();
        auto reader = MemoryAudioFormatReader::makeRealtimeReader (std::move (original), 1999);
        // A limit of 1999 is below the 2 * 1000 samples, so the very reader passed in comes back.
        EXPECT_EQ (reader.get(), kept);

        auto decoded = MemoryAudioFormatReader::makeRealtimeReader (openReader (file), 2000);
        ASSERT_NE (dynamic_cast<MemoryAudioFormatReader*> (decoded.get()), nullptr);

        auto* copy = decoded.get();
        // Already in memory: even with a limit of 0 the same object comes back, not a second copy.
        EXPECT_EQ (MemoryAudioFormatReader::makeRealtimeReader (std::move (decoded), 0).get(), copy);
    }
}
