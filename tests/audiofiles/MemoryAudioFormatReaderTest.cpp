#include "audiofiles/MemoryAudioFormatReader.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

namespace
{
std::unique_ptr<juce::AudioFormatReader> openReader (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    return std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (file));
}
}

TEST (MemoryAudioFormatReader, CompressedFilesAreDecodedAndUncompressedOnesStreamed)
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
        const bool compressed = juce::String (name).endsWith (".flac") || juce::String (name).endsWith (".ogg");

        auto reader = MemoryAudioFormatReader::makeRealtimeReader (openReader (file));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (dynamic_cast<MemoryAudioFormatReader*> (reader.get()) != nullptr, compressed);
        EXPECT_EQ (reader->getFormatName(), format);
        EXPECT_EQ (reader->sampleRate, original->sampleRate);
        EXPECT_EQ (reader->lengthInSamples, original->lengthInSamples);
        EXPECT_EQ (reader->numChannels, original->numChannels);

        // Reads across the end hold what the decoder gives, then zeros.
        const int length = static_cast<int> (original->lengthInSamples);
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

        EXPECT_EQ (actual.getMagnitude (300, 200), 0.0f);
        EXPECT_GT (actual.getMagnitude (0, 300), 0.0f);
    }
}
