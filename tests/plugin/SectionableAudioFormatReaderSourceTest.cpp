#include "PluginTestSupport.h"

#include "plugin/SectionableAudioFormatReaderSource.h"

#include <gtest/gtest.h>

using namespace plugin_testing;

namespace
{
constexpr float untouched = 7.0f;

class SectionableReaderSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        file = writeAudioFile (folder, "ramp.wav", makeRamp (2, fileLength), 44100.0);
        source = std::make_unique<SectionableAudioFormatReaderSource> (formats.createReaderFor (file), true);
        ASSERT_NE (source->getAudioFormatReader(), nullptr);

        // What the file holds after its round trip through 24 bits.
        contents.setSize (2, fileLength);
        source->getAudioFormatReader()->read (&contents, 0, fileLength, 0, true, true);
    }

    static constexpr int fileLength = 5000;
    testing_support::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    juce::File file;
    std::unique_ptr<SectionableAudioFormatReaderSource> source;
    juce::AudioBuffer<float> contents;
};
}

TEST_F (SectionableReaderSourceTest, WithoutASectionEveryBlockIsSilentAndThePositionAdvances)
{
    EXPECT_EQ (source->getSectionEnd(), 0);

    juce::AudioBuffer<float> block (2, 512);

    for (int blockIndex = 1; blockIndex <= 2; ++blockIndex)
    {
        juce::FloatVectorOperations::fill (block.getWritePointer (0), untouched, 512);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), untouched, 512);

        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));

        EXPECT_TRUE (samplesEqual (block, 0, 0, 512, 0.0f));
        EXPECT_TRUE (samplesEqual (block, 1, 0, 512, 0.0f));
        EXPECT_EQ (source->getNextReadPosition(), 512 * blockIndex);
    }
}

TEST_F (SectionableReaderSourceTest, ReadsUpToTheSectionEndAndSilencesTheRest)
{
    struct Case
    {
        juce::int64 sectionEnd, position;
        int startSample, numSamples, expectedRead;
    };

    const Case cases[] = {
        { 1000, 900, 0, 512, 100 },   // the end falls inside the block
        { 1000, 900, 64, 512, 100 },  // the same, into the middle of a buffer
        { 1000, 1000, 0, 512, 0 },    // at the end already
        { 1000, 1200, 0, 256, 0 },    // past the end
        { 3000, 0, 0, 512, 512 },     // well before the end
        { 6000, 4800, 0, 512, 512 },  // the section outlasts the file: the reader pads with silence
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("section end ") + juce::String (c.sectionEnd) + ", position "
                      + juce::String (c.position) + ", start " + juce::String (c.startSample));

        juce::AudioBuffer<float> buffer (2, c.startSample + c.numSamples + 64);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), untouched, buffer.getNumSamples());

        source->setSectionEnd (c.sectionEnd);
        source->setNextReadPosition (c.position);
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, c.startSample, c.numSamples));

        const auto fromFile = static_cast<int> (juce::jmin<juce::int64> (c.expectedRead, fileLength - c.position));

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_TRUE (samplesEqual (buffer, channel, 0, c.startSample, untouched));
            if (fromFile > 0)
            {
                EXPECT_TRUE (samplesMatch (buffer, channel, c.startSample, fromFile, contents, channel,
                                           static_cast<int> (c.position)));
            }
            EXPECT_TRUE (samplesEqual (buffer, channel, c.startSample + juce::jmax (0, fromFile),
                                       c.numSamples - juce::jmax (0, fromFile), 0.0f));
            EXPECT_TRUE (samplesEqual (buffer, channel, c.startSample + c.numSamples, 64, untouched));
        }

        EXPECT_EQ (source->getNextReadPosition(), c.position + c.numSamples);
    }
}

TEST_F (SectionableReaderSourceTest, AnEmptyRequestChangesNothing)
{
    source->setSectionEnd (1000);
    source->setNextReadPosition (10);

    juce::AudioBuffer<float> buffer (2, 16);
    buffer.clear();
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, 0));

    EXPECT_EQ (source->getNextReadPosition(), 10);
    EXPECT_EQ (source->getTotalLength(), fileLength);
}
