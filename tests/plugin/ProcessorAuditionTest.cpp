/*
 * Tests what the processor plays. This covers the kick started by MIDI and by the output buttons,
 * the preview of the input selection, and how one cuts or fades the other. It also covers how
 * previews read long, cut, non-finite and extremely large input files. The fixture prepares at
 * 44100 Hz with 512-sample blocks and renders through renderLikeHost, placing MIDI events by
 * absolute sample. Stretches of the stream are then checked as silence, as the constant preview
 * level, or as the installed kick. That kick is a ramp whose samples are distinct and nonzero, so
 * a zero-tolerance match from offset 0 proves that the kick started exactly there.
 */
#include "PluginTestSupport.h"

#include "audiofiles/InputFileReaders.h"
#include "audiofiles/ReadAheadAudioFormatReader.h"
#include "plugin/SampVoice.h"
#include "support/CutPcmFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace plugin_testing;

namespace
{
constexpr int blockSize = 512;
constexpr float previewLevel = 0.25f;

struct TimedEvent
{
    int sample; // absolute position in the rendered stream
    juce::MidiMessage message;
};

// What one stretch of the rendered stream must hold.
struct Stretch
{
    enum class Kind { silence, preview, kick };
    int from, to;
    Kind kind;
    int kickOffset = 0; // for kick: the kick sample at `from`
};

class ProcessorAuditionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay (44100.0, blockSize);
    }

    // Loads a constant input file, lets its own extraction finish, then installs the known kick.
    void loadPreviewInputAndKick()
    {
        // 88200 samples are two seconds at 44100 Hz of the constant 0.25 level.
        const auto file = writeAudioFile (folder, "constant.wav", makeConstant (2, 88200, previewLevel), 44100.0);
        ASSERT_TRUE (loadAndWaitForResult (processor, file));
        // The engine must be idle before the known kick is installed; otherwise the file's own
        // extraction could arrive later and replace it.
        ASSERT_TRUE (waitForIdleEngine (processor));
        // File and host run at the same rate, so the same buffer serves as both the file-rate and
        // the host-rate result.
        takeOverResult (processor, kick, kick);
        processor.selectionStart = 0;
        // The selection ends before the file's 88200 samples, so the preview outlasts every render
        // in these tests.
        processor.selectionEnd = 80000;
    }

    juce::AudioBuffer<float> renderBlocks (int numBlocks, const std::vector<TimedEvent>& events = {})
    {
        juce::AudioBuffer<float> stream (2, numBlocks * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            for (const auto& event : events)
                if (event.sample / blockSize == b)
                    midi.addEvent (event.message, event.sample % blockSize);

            // Every block starts silent, as a host hands it over, so anything in it after
            // rendering came from the processor.
            block.clear();
            renderLikeHost (processor, block, midi);

            for (int channel = 0; channel < 2; ++channel)
                stream.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
        }

        return stream;
    }

    void expectStretches (const juce::AudioBuffer<float>& stream, const std::vector<Stretch>& stretches) const
    {
        for (const auto& stretch : stretches)
        {
            SCOPED_TRACE ("samples " + juce::String (stretch.from) + " to " + juce::String (stretch.to));

            for (int channel = 0; channel < 2; ++channel)
            {
                const auto count = stretch.to - stretch.from;

                switch (stretch.kind)
                {
                    case Stretch::Kind::silence:
                        EXPECT_TRUE (samplesEqual (stream, channel, stretch.from, count, 0.0f));
                        break;
                    case Stretch::Kind::preview:
                        // Covers the precision loss from writing the level to a 24-bit file and
                        // reading it back.
                        EXPECT_TRUE (samplesEqual (stream, channel, stretch.from, count, previewLevel, 1.0e-6f));
                        break;
                    case Stretch::Kind::kick:
                        // Zero tolerance: the kick must come through unscaled and unmixed, and
                        // kickOffset picks the kick sample expected at from.
                        EXPECT_TRUE (samplesMatch (stream, channel, stretch.from, count, kick, channel,
                                                   stretch.kickOffset, 0.0f));
                        break;
                }
            }
        }
    }

    static juce::MidiMessage noteOn (int note) { return juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (100)); }
    static juce::MidiMessage noteOff (int note) { return juce::MidiMessage::noteOff (1, note); }

    testing_support::TemporaryFolder folder;
    DevuvuduzavAudioProcessor processor;
    // Three thousand ramp samples: every value within the kick is distinct, so any shift, restart
    // or skip shows up.
    const juce::AudioBuffer<float> kick = makeRamp (2, 3000);
};

using Kind = Stretch::Kind;
}

TEST_F (ProcessorAuditionTest, NotesBeforeAResultAreDroppedAndNotPlayedLater)
{
    const auto before = renderBlocks (2, { { 0, noteOn (36) }, { 600, noteOn (40) } });
    expectStretches (before, { { 0, 2 * blockSize, Kind::silence } });

    takeOverResult (processor, kick, kick);
    ASSERT_EQ (processor.synth.getNumVoices(), 1);
    ASSERT_EQ (processor.synth.getNumSounds(), 1);

    // The notes sent before the result must not have been kept for later: the stream stays silent
    // after the kick is installed.
    const auto after = renderBlocks (2);
    expectStretches (after, { { 0, 2 * blockSize, Kind::silence } });

    const auto played = renderBlocks (1, { { 10, noteOn (36) } });
    // A note at sample 10 starts the kick from its first sample at exactly that offset.
    expectStretches (played, { { 0, 10, Kind::silence }, { 10, blockSize, Kind::kick, 0 } });
}

TEST_F (ProcessorAuditionTest, ANoteOnPlaysTheKickOverThePreviewWhichThenContinues)
{
    loadPreviewInputAndKick();
    processor.playInputSelection();

    const auto stream = renderBlocks (8, { { 100, noteOn (36) } });
    // The kick is 3000 samples long, so it covers 100 to 3100 in place of the preview. The preview
    // must then resume at its own level, neither mixed in nor restarted.
    expectStretches (stream, { { 0, 100, Kind::preview },
                               { 100, 3100, Kind::kick, 0 },
                               { 3100, 8 * blockSize, Kind::preview } });
}

TEST_F (ProcessorAuditionTest, EveryNoteOnRestartsTheKickAndOnlyTheLastNotesOffCutsIt)
{
    takeOverResult (processor, kick, kick);

    const auto stream = renderBlocks (5, { { 0, noteOn (36) },
                                           { 712, noteOn (48) },    // restarts
                                           { 1124, noteOff (36) },  // another note: nothing
                                           { 1636, noteOff (48) } }); // cuts
    // The note at 712 restarts the kick from sample 0. The note-off for 36 is ignored because the
    // voice now holds note 48. The note-off for 48 at 1636 cuts the kick, which is only 924
    // samples into its 3000 at that point.
    expectStretches (stream, { { 0, 712, Kind::kick, 0 },
                               { 712, 1636, Kind::kick, 0 },
                               { 1636, 5 * blockSize, Kind::silence } });
}

TEST_F (ProcessorAuditionTest, TheSustainPedalHoldsTheKickUntilItIsReleased)
{
    takeOverResult (processor, kick, kick);

    const auto stream = renderBlocks (3, { { 0, noteOn (50) },
                                           { 100, juce::MidiMessage::controllerEvent (1, 64, 127) },
                                           { 200, noteOff (50) },
                                           { 900, juce::MidiMessage::controllerEvent (1, 64, 0) } });
    // Controller 64 at 127 holds the kick past its note-off at 200. Setting it to 0 at 900
    // releases it, and the kick is cut there.
    expectStretches (stream, { { 0, 900, Kind::kick, 0 }, { 900, 3 * blockSize, Kind::silence } });
}

TEST_F (ProcessorAuditionTest, AllNotesOffCutsTheKickAndControllersDoNot)
{
    takeOverResult (processor, kick, kick);

    const auto stream = renderBlocks (3, { { 0, noteOn (50) },
                                           { 100, juce::MidiMessage::pitchWheel (1, 12000) },
                                           { 200, juce::MidiMessage::controllerEvent (1, 7, 10) },
                                           { 700, juce::MidiMessage::allNotesOff (1) } });
    // Pitch wheel and volume controller 7 leave the kick's samples unchanged, as the
    // zero-tolerance match shows. All-notes-off at 700 cuts it.
    expectStretches (stream, { { 0, 700, Kind::kick, 0 }, { 700, 3 * blockSize, Kind::silence } });
}

TEST_F (ProcessorAuditionTest, TheOutputButtonRegistersNoNote)
{
    takeOverResult (processor, kick, kick);

    // The voice keeps the note of its last MIDI start: only that note's note-off cuts.
    renderBlocks (8, { { 0, noteOn (36) } });
    processor.playOutput();
    const auto stream = renderBlocks (3, { { 100, noteOff (60) }, { 600, noteOff (36) } });
    // The note-off for 60 at 100 matches no held note and changes nothing. The note-off for 36,
    // the last note started by MIDI, cuts at 600.
    expectStretches (stream, { { 0, 600, Kind::kick, 0 }, { 600, 3 * blockSize, Kind::silence } });
}

TEST_F (ProcessorAuditionTest, PlayOutputWhileThePreviewPlaysFadesItOutThenStartsTheKick)
{
    loadPreviewInputAndKick();

    // The thread renders at most 400 blocks, which is room for about 204800 samples.
    HostAudioThread host (processor, 2, blockSize, 400);
    host.startThread();
    processor.playInputSelection();
    // Waits for eight more blocks, so that the preview is running before the button is pressed.
    ASSERT_TRUE (host.waitForBlocks (8));

    processor.playOutput(); // returns once the audio thread has faded the preview out
    // Every block counted here was rendered before playOutput returned.
    const auto fadedBy = host.getNumBlocksRendered();
    ASSERT_TRUE (host.waitForBlocks (10));
    host.stopThread (2000);

    const auto& recording = host.getRecording();
    const auto recorded = host.getNumRecordedSamples();

    // The stream: the preview (after some silent blocks before it started), one faded
    // block, possibly silent blocks, then the kick from its first sample at a block start.
    int firstPreview = 0;
    // Skips the silent blocks the host rendered before the preview started.
    while (firstPreview < recorded && recording.getSample (0, firstPreview) == 0.0f)
        ++firstPreview;

    int previewEnd = firstPreview;
    // The preview ends at the first sample that leaves the 0.25 level.
    while (previewEnd < recorded && std::abs (recording.getSample (0, previewEnd) - previewLevel) < 1.0e-6f)
        ++previewEnd;

    // The fade starts at full level, so the first changed sample is the block's second.
    ASSERT_EQ (previewEnd % blockSize, 1) << "the preview did not end with a fade from a block's start";
    // The fade is linear over 256 samples: sample i is 0.25 × (1 − i / 256). Sample 0 is therefore
    // still the full level and sample 128 is 0.125.
    const auto fadeStart = previewEnd - 1;
    // The fade must lie in a block rendered before playOutput returned.
    ASSERT_LE (fadeStart, fadedBy * blockSize) << "playOutput returned before the fade";
    // There must be at least one sample of undisturbed preview before the fade.
    ASSERT_GT (fadeStart, firstPreview);

    for (int channel = 0; channel < 2; ++channel)
    {
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR (recording.getSample (channel, fadeStart + i), previewLevel * (1.0f - static_cast<float> (i) / 256.0f), 1.0e-5f)
                << "fade sample " << i;

        // The rest of the fade block, 256 samples, must be silent.
        EXPECT_TRUE (samplesEqual (recording, channel, fadeStart + 256, blockSize - 256, 0.0f));
    }

    // The search starts one block after the fade began, past the faded block.
    int kickStart = fadeStart + blockSize;
    while (kickStart < recorded && recording.getSample (0, kickStart) == 0.0f)
        ++kickStart;

    // The kick must begin on a block boundary.
    ASSERT_EQ (kickStart % blockSize, 0);
    ASSERT_LE (kickStart + kick.getNumSamples(), recorded);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_TRUE (samplesMatch (recording, channel, kickStart, kick.getNumSamples(), kick, channel, 0, 0.0f));
        // One block after the kick must be silent: it plays once and stops.
        EXPECT_TRUE (samplesEqual (recording, channel, kickStart + kick.getNumSamples(), blockSize, 0.0f));
    }
}

TEST_F (ProcessorAuditionTest, PlayInputSelectionCutsTheKickAndStartsThePreviewAtTheSelection)
{
    // A ramp input shows where the preview reads.
    const auto input = makeRamp (2, 44100);
    const auto file = writeAudioFile (folder, "ramp.wav", input, 44100.0);
    ASSERT_TRUE (loadAndWaitForResult (processor, file));
    ASSERT_TRUE (waitForIdleEngine (processor));
    const auto kickLevel = makeConstant (2, 3000, 0.9f);
    takeOverResult (processor, kickLevel, kickLevel);

    processor.playOutput();
    const auto kickBlock = renderBlocks (1);
    // The constant 0.9 level tells the kick apart from any value the ramp input could give.
    EXPECT_TRUE (samplesEqual (kickBlock, 0, 0, blockSize, 0.9f));

    processor.selectionStart = 1000;
    processor.selectionEnd = 30000;
    processor.playInputSelection();
    const auto preview = renderBlocks (2);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (samplesMatch (preview, channel, 0, 2 * blockSize, input, channel, 1000, 1.0e-5f));

    // Again while it plays: it jumps back to the new start and stops at the new end.
    processor.selectionStart = 5000;
    processor.selectionEnd = 5700;
    processor.playInputSelection();
    EXPECT_TRUE (processor.transportSource.isPlaying());
    const auto jumped = renderBlocks (3);
    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_TRUE (samplesMatch (jumped, channel, 0, 700, input, channel, 5000, 1.0e-5f));
        // The new selection is 700 samples long: it plays, then the remaining 3 × 512 − 700 = 836
        // samples are silent and the transport has stopped.
        EXPECT_TRUE (samplesEqual (jumped, channel, 700, 3 * blockSize - 700, 0.0f));
    }
    EXPECT_FALSE (processor.transportSource.isPlaying());
}

TEST_F (ProcessorAuditionTest, WithoutAResultOrAnInputTheButtonsPlayNothing)
{
    processor.playOutput();
    processor.playInputSelection();
    processor.stopOutput();

    const auto stream = renderBlocks (2);
    expectStretches (stream, { { 0, 2 * blockSize, Kind::silence } });
    EXPECT_FALSE (processor.transportSource.isPlaying());
}

TEST_F (ProcessorAuditionTest, StopOutputCutsTheKick)
{
    takeOverResult (processor, kick, kick);
    processor.playOutput();
    const auto first = renderBlocks (1);
    processor.stopOutput();
    const auto second = renderBlocks (1);

    expectStretches (first, { { 0, blockSize, Kind::kick, 0 } });
    expectStretches (second, { { 0, blockSize, Kind::silence } });
}

TEST_F (ProcessorAuditionTest, ALongCompressedInputIsReadAheadAndPlaysFromTheSelectionAtOnce)
{
    // Ten seconds, and a selection far beyond what the read-ahead buffers from the start.
    const auto input = makeRamp (2, 441000);
    const auto file = writeAudioFile (folder, "ramp.flac", input, 44100.0);
    // Set below the file's 441000 frames; the check that follows then requires the processor to
    // have opened the file through a read-ahead reader.
    processor.largestDecodedInput = 100000;
    ASSERT_TRUE (loadAndWaitForResult (processor, file));
    ASSERT_TRUE (waitForIdleEngine (processor));
    ASSERT_NE (dynamic_cast<ReadAheadAudioFormatReader*> (processor.readerSource->getAudioFormatReader()), nullptr);

    // One start near the end and one back near the beginning. Each must play correctly from its
    // first block, so a jump in either direction is covered.
    for (const int start : { 400000, 2000 })
    {
        SCOPED_TRACE (start);
        processor.selectionStart = start;
        processor.selectionEnd = start + 20000;
        processor.playInputSelection();

        const auto preview = renderBlocks (4);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE (samplesMatch (preview, channel, 0, 4 * blockSize, input, channel, start, 1.0e-5f));
    }
}

// Another program exports a long loaded file again: what the file no longer holds plays as
// silence, not as integers that the read-ahead took for floats.
TEST_F (ProcessorAuditionTest, ALongInputCutWhileItIsReadAheadPlaysItsWholeFramesThenSilence)
{
    // The selection lies around the middle, far past what the read-ahead buffers at loading,
    // so that it is read only once the file is cut.
    constexpr int length = 1200000;
    constexpr int previewLength = 40 * blockSize;
    // 600000 − 10240 = 589760: the preview takes the 20480 frames around the middle of the file.
    constexpr int start = length / 2 - previewLength / 2;
    static_assert (start > 2 * ReadAheadAudioFormatReader::framesToBuffer);
    processor.largestDecodedInput = 100000;

    for (const auto& kind : testing_support::cutPcmFileKinds())
    {
        for (const auto cut : { testing_support::PcmCut::toHalf, testing_support::PcmCut::toNothing })
        {
            SCOPED_TRACE (juce::String (kind.description) + ", " + testing_support::describe (cut));
            const auto file = testing_support::writePcmFile (folder, "long", kind, makeRamp (kind.numChannels, length),
                                                             44100.0);
            juce::AudioBuffer<float> original (kind.numChannels, previewLength);
            {
                juce::AudioFormatManager formats;
                registerInputFormats (formats);
                const auto opened = openInputFile (formats, file);
                ASSERT_NE (opened.reader, nullptr) << opened.refusal;
                // Reads the reference frames before the file is cut, using a separate reader
                // opened the way the processor opens input files.
                ASSERT_TRUE (opened.reader->read (&original, 0, previewLength, start, true, true));
            }

            ASSERT_TRUE (loadAndWaitForResult (processor, file));
            ASSERT_TRUE (waitForIdleEngine (processor));
            auto* readAhead = dynamic_cast<ReadAheadAudioFormatReader*> (processor.readerSource->getAudioFormatReader());
            ASSERT_NE (readAhead, nullptr);

            // The result is the number of whole frames left in the file after the cut; a negative
            // value means the cut could not be made.
            const auto wholeFrames = testing_support::cutPcmFile (file, kind, cut);
            ASSERT_GE (wholeFrames, 0);

            // The audio thread plays silence rather than wait for the disk, so the whole selection
            // is read ahead before it plays: from its end back, in steps shorter than a prefill,
            // so that its start, asked for last, keeps the rest in the buffer.
            bool readAheadInTime = true;
            // Positions step down by 4096 frames: start + 16384, 12288, 8192, 4096 and finally
            // start itself, five prefill calls of up to 500 ms each.
            for (int position = start + previewLength - 8 * blockSize; position >= start; position -= 8 * blockSize)
                readAheadInTime = readAhead->prefill (position, 500) && readAheadInTime;

            processor.selectionStart = start;
            processor.selectionEnd = start + previewLength;
            processor.playInputSelection();
            const auto preview = renderBlocks (previewLength / blockSize);

            EXPECT_TRUE (readAheadInTime);
            EXPECT_TRUE (testing_support::readsAsCut (preview, original, start, wholeFrames));
        }
    }
}

TEST (ProcessorPreview, NonFiniteInputSamplesPlayAsSilence)
{
    // A float file holding NaN, +Inf and -Inf, previewed at another host rate (through the
    // resampler), against the same file with those samples silent.
    testing_support::TemporaryFolder folder;
    testing_support::SyntheticKick kick;
    kick.numChannels = 2;
    kick.lengthSeconds = 0.5;
    kick.leadInSeconds = 0.01;
    const auto files = testing_support::writeNonFiniteFiles (folder, testing_support::makeSyntheticKick (kick),
                                                             { 0, 300, 301, 302, 5000, 12000, 12001 }, kick.sampleRate);
    ASSERT_TRUE (files.damaged.existsAsFile() && files.silenced.existsAsFile());

    constexpr int numBlocks = 30;
    juce::AudioBuffer<float> streams[2];
    int index = 0;

    for (const auto& file : { files.damaged, files.silenced })
    {
        DevuvuduzavAudioProcessor processor;
        processor.prepareToPlay (48000.0, blockSize);
        ASSERT_TRUE (processor.loadInputFile (file));
        processor.selectionStart = 0;
        processor.selectionEnd = 13000;
        processor.playInputSelection();

        auto& stream = streams[index++];
        stream.setSize (2, numBlocks * blockSize);
        juce::AudioBuffer<float> block (2, blockSize);

        for (int b = 0; b < numBlocks; ++b)
        {
            juce::MidiBuffer midi;
            block.clear();
            renderLikeHost (processor, block, midi);

            for (int channel = 0; channel < 2; ++channel)
                stream.copyFrom (channel, b * blockSize, block, channel, 0, blockSize);
        }

        // A stopped transport shows that the whole selection was rendered within the 30 blocks.
        EXPECT_FALSE (processor.transportSource.isPlaying()) << "the selection did not play to its end";
        waitForIdleEngine (processor);
    }

    // The selection was heard, and sample for sample as its silent version.
    EXPECT_GT (streams[1].getMagnitude (0, streams[1].getNumSamples()), 0.1f);

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE (samplesMatch (streams[0], channel, 0, streams[0].getNumSamples(), streams[1], channel, 0, 0.0f));
}

TEST (ProcessorPreviewLimits, FloatFilesNearTheLargestFloatPreviewFinitelyAtEveryRate)
{
    constexpr int length = 20000;
    const auto largest = std::numeric_limits<float>::max();

    // Every sample at the float limit, alternating in sign; and a quiet signal with rare
    // spikes there, whose quiet stretches must come through.
    juce::AudioBuffer<float> huge (2, length), mixed (2, length);
    for (int i = 0; i < length; ++i)
    {
        huge.setSample (0, i, i % 2 == 0 ? largest : -largest);
        huge.setSample (1, i, i % 3 == 0 ? -largest : largest);
        // Spikes fall at i % 1000 == 500. They are positive when i % 2000 == 500 (500, 2500 and so
        // on) and negative at 1500, 3500 and so on. Every other sample is 0.25, negated on channel
        // 1.
        const auto spike = i % 1000 == 500 ? (i % 2000 == 500 ? largest : -largest) : 0.0f;
        mixed.setSample (0, i, spike != 0.0f ? spike : 0.25f);
        mixed.setSample (1, i, spike != 0.0f ? -spike : -0.25f);
    }

    const struct
    {
        const char* what;
        const juce::AudioBuffer<float>& samples;
        double hostRate;
    } cases[] = {
        { "all huge, upsampled", huge, 48000.0 },
        { "all huge, at the file's rate", huge, 44100.0 },
        { "all huge, downsampled", huge, 22050.0 },
        { "huge spikes, upsampled", mixed, 48000.0 },
        { "huge spikes, at the file's rate", mixed, 44100.0 },
        { "huge spikes, downsampled", mixed, 22050.0 },
    };

    testing_support::TemporaryFolder folder;
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getFile ("float" + juce::String (++index) + ".wav");
        // Written as a 32-bit WAV file, so that the float values reach the reader unchanged.
        ASSERT_TRUE (testing_support::writeWavFile (file, c.samples, 44100.0, 32));

        DevuvuduzavAudioProcessor processor;
        processor.prepareToPlay (c.hostRate, blockSize);
        ASSERT_TRUE (processor.loadInputFile (file));
        ASSERT_TRUE (waitForIdleEngine (processor));
        processor.selectionStart = 0;
        // The selection ends one sample before the file does.
        processor.selectionEnd = length - 1;
        processor.playInputSelection();

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        int nonFinite = 0, quietSamples = 0;

        for (int b = 0; b < 30; ++b)
        {
            block.clear();
            renderLikeHost (processor, block, midi);

            for (int channel = 0; channel < 2; ++channel)
            {
                for (int i = 0; i < blockSize; ++i)
                {
                    const auto sample = block.getSample (channel, i);
                    nonFinite += std::isfinite (sample) ? 0 : 1;
                    // Counts samples whose magnitude lies within 0.01 of 0.25, on either channel
                    // and with either sign.
                    quietSamples += std::abs (std::abs (sample) - 0.25f) < 0.01f ? 1 : 0;
                }
            }
        }

        EXPECT_EQ (nonFinite, 0);

        // The quiet signal is still heard between the spikes, which the limit keeps small
        // enough for the resampler's filter to settle again.
        if (&c.samples == &mixed)
        {
            // The threshold is 15360, half of the 2 × 30 × 512 samples rendered across both
            // channels.
            EXPECT_GT (quietSamples, 2 * 30 * blockSize / 2);
        }
    }
}
