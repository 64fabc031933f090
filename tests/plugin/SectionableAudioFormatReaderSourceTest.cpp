/*
 * Checks SectionableAudioFormatReaderSource, a reader-backed positionable source that plays only
 * up to a section end. Before the end it delivers the file's samples, from the end onward it
 * writes silence, and the read position moves by the whole request either way. The fixture writes
 * a stereo ramp to a WAV file in a temporary folder and reads it back, so the expected values are
 * what the file really stores. A separate test plays a float file that holds non-finite samples
 * against a copy with those samples silenced, and expects both to give identical output.
 */
#include "PluginTestSupport.h"

#include "plugin/SectionableAudioFormatReaderSource.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace plugin_testing;

namespace
{
constexpr float untouched = 7.0f;

class SectionableReaderSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createReaderFor finds no format until the basic formats are registered, so this call
        // must come before the reader is made.
        formats.registerBasicFormats();
        file = writeAudioFile (folder, "ramp.wav", makeRamp (2, fileLength), 44100.0);
        source = std::make_unique<SectionableAudioFormatReaderSource> (formats.createReaderFor (file), true);
        // A failed ASSERT in SetUp ends the test before the body runs, so the test bodies never
        // use a source without a reader.
        ASSERT_NE (source->getAudioFormatReader(), nullptr);

        // What the file holds after its round trip through 24 bits.
        contents.setSize (2, fileLength);
        source->getAudioFormatReader()->read (&contents, 0, fileLength, 0, true, true);
    }

    // 5000 samples lets a case start at 4800 and read a 512-sample block past the file's end.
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
    // A new source has section end 0, so no position lies inside its section.
    EXPECT_EQ (source->getSectionEnd(), 0);

    juce::AudioBuffer<float> block (2, 512);

    for (int blockIndex = 1; blockIndex <= 2; ++blockIndex)
    {
        // Both channels are refilled with the marker before each block, so the zeros found
        // afterwards were written in that block.
        juce::FloatVectorOperations::fill (block.getWritePointer (0), untouched, 512);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), untouched, 512);

        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));

        EXPECT_TRUE (samplesEqual (block, 0, 0, 512, 0.0f));
        EXPECT_TRUE (samplesEqual (block, 1, 0, 512, 0.0f));
        // The position moves even though nothing was read: it is 512 after the first block and
        // 1024 after the second.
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

    // The value of expectedRead is min(numSamples, max(0, sectionEnd - position)). For example,
    // 1000 - 900 gives 100, and 3000 - 0 is capped at 512 by the block size.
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

        // The file's length caps the read a second time. In the 6000/4800 case only min(512, 5000
        // - 4800) = 200 samples come from the file, and the remaining 312 must be the reader's
        // zero padding. In every other case fromFile equals expectedRead.
        const auto fromFile = static_cast<int> (juce::jmin<juce::int64> (c.expectedRead, fileLength - c.position));

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_TRUE (samplesEqual (buffer, channel, 0, c.startSample, untouched));
            if (fromFile > 0)
            {
                EXPECT_TRUE (samplesMatch (buffer, channel, c.startSample, fromFile, contents, channel,
                                           static_cast<int> (c.position)));
            }
            // Everything from the end of the file data to the end of the request must be exact
            // zeros.
            EXPECT_TRUE (samplesEqual (buffer, channel, c.startSample + juce::jmax (0, fromFile),
                                       c.numSamples - juce::jmax (0, fromFile), 0.0f));
            // The 64 samples after the request keep the marker, so the source writes only inside
            // [startSample, startSample + numSamples).
            EXPECT_TRUE (samplesEqual (buffer, channel, c.startSample + c.numSamples, 64, untouched));
        }

        // The position moves by the whole request, not by the number of samples read.
        EXPECT_EQ (source->getNextReadPosition(), c.position + c.numSamples);
    }
}

// A zero-length request leaves the position at 10, and the total length still reports the file's
// length.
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

TEST (SectionableReaderSourceOfAFloatFile, DeliversNonFiniteSamplesAsSilence)
{
    // A float file with NaN, +Inf and -Inf in both channels, and the same file with those
    // samples silent.
    constexpr int length = 5000;
    // The positions include both ends of the file, a run of three samples at 700 to 702, and the
    // samples at 999 and 1000 on either side of a section end used below.
    const std::vector<int> positions { 0, 1, 700, 701, 702, 999, 1000, 4999 };
    testing_support::TemporaryFolder folder;
    const auto files = testing_support::writeNonFiniteFiles (folder, makeRamp (2, length), positions, 44100.0);
    ASSERT_TRUE (files.damaged.existsAsFile() && files.silenced.existsAsFile());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SectionableAudioFormatReaderSource damaged (formats.createReaderFor (files.damaged), true);
    SectionableAudioFormatReaderSource silenced (formats.createReaderFor (files.silenced), true);
    ASSERT_NE (damaged.getAudioFormatReader(), nullptr);
    ASSERT_NE (silenced.getAudioFormatReader(), nullptr);

    {
        juce::AudioBuffer<float> read (2, length);
        // The damaged file is checked to read back NaN and infinity, so the comparison against the
        // silenced file actually tests something.
        ASSERT_TRUE (damaged.getAudioFormatReader()->read (&read, 0, length, 0, true, true));
        ASSERT_TRUE (std::isnan (read.getSample (0, 0)) && std::isinf (read.getSample (0, 1)));
    }

    struct Case
    {
        juce::int64 sectionEnd, position;
        int startSample, numSamples;
    };

    // The cases cover these spans: 600 + 400 read samples reach 999; samples 690 to 709 take in
    // 700 to 702; and 4800 + 512 passes sample 4999 and the file's end.
    const Case cases[] = {
        { length, 0, 0, 512 },     // from the first sample
        { 1000, 600, 64, 512 },    // up to a section end just after a damaged sample
        { 2000, 690, 3, 20 },      // a short block over three in a row, into a buffer's middle
        { length, 4800, 0, 512 },  // over the file's last sample and past its end
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("position ") + juce::String (c.position) + ", section end "
                      + juce::String (c.sectionEnd));
        juce::AudioBuffer<float> fromDamaged (2, c.startSample + c.numSamples + 16), fromSilenced (2, fromDamaged.getNumSamples());

        for (auto* buffer : { &fromDamaged, &fromSilenced })
            for (int channel = 0; channel < 2; ++channel)
                juce::FloatVectorOperations::fill (buffer->getWritePointer (channel), untouched, buffer->getNumSamples());

        for (auto* source : { &damaged, &silenced })
        {
            source->setSectionEnd (c.sectionEnd);
            source->setNextReadPosition (c.position);
        }

        damaged.getNextAudioBlock (juce::AudioSourceChannelInfo (&fromDamaged, c.startSample, c.numSamples));
        silenced.getNextAudioBlock (juce::AudioSourceChannelInfo (&fromSilenced, c.startSample, c.numSamples));

        // Sample for sample what the silent version gives, and the rest of the buffer untouched.
        for (int channel = 0; channel < 2; ++channel)
        {
            // The whole buffers are compared with tolerance 0, margins included, so each
            // non-finite sample must come out as exactly the silenced file's value.
            EXPECT_TRUE (samplesMatch (fromDamaged, channel, 0, fromDamaged.getNumSamples(), fromSilenced, channel, 0, 0.0f));
            EXPECT_TRUE (samplesEqual (fromDamaged, channel, 0, c.startSample, untouched));
            EXPECT_TRUE (samplesEqual (fromDamaged, channel, c.startSample + c.numSamples, 16, untouched));
        }
    }
}
