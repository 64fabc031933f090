/*
 * Tests that opening an input file reaches only regular files without hanging, that a stream over
 * an opened file keeps reading the bytes it opened whatever later happens to its path, and that
 * the content rather than the name picks the audio format. Each test builds its files in a
 * temporary folder and opens them through openInputFile or InputFileStream::open. It then changes
 * the path by deleting, replacing, truncating, relinking or rewriting in place, and reads again.
 * Further readers come from the opened result's openAnotherReader or from copies of its
 * InputFileSource, and are checked against the first reader.
 */
#include "audiofiles/InputFileReaders.h"
#include "audiofiles/InputFileSource.h"
#include "audiofiles/InputFileStream.h"
#include "support/AudioFixtures.h"
#include "support/TimeLimit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Bound in milliseconds for one opening, so an open that blocks fails the test instead of hanging
// it.
constexpr int openingTimeLimitMs = 20000;

// Makes the text the file's whole content and hands the file back, so a file can be written and
// named in one expression.
juce::File writeBytes (const juce::File& file, const juce::String& text)
{
    file.replaceWithText (text);
    return file;
}

// Writes a 44.1 kHz, 16-bit stereo WAV of 3000 samples per channel, a sawtooth repeating every 200
// samples scaled by level; e.g. sample 150 at level 0.5 is 0.5 * 50 / 100 = 0.25. Two levels give
// files whose samples differ almost everywhere, so a reader of the wrong file is caught.
juce::File writeWav (const juce::File& file, float level)
{
    juce::AudioBuffer<float> buffer (2, 3000);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, level * static_cast<float> ((i % 200) - 100) / 100.0f);

    // Deleted first so the writer starts on an empty file.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the released output stream; destroying the writer at the return
    // finishes and closes the file.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), 44100.0, 2, 16, {}, 0));
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    return file;
}

// Rewinds first, so the whole stream comes back whatever was read before.
juce::MemoryBlock readAll (juce::InputStream& stream)
{
    juce::MemoryBlock bytes;
    stream.setPosition (0);
    stream.readIntoMemoryBlock (bytes);
    return bytes;
}
}

// Each kind of path is opened under the time limit; only a regular file, named directly or through
// a link, may give a reader, and every other kind must be refused with unreadableInputRefusal,
// neither blocking nor reading forever.
TEST (InputFileStream, OnlyRegularFilesAreOpenedAndNothingElseBlocksOrEndsNever)
{
    testing_support::TemporaryFolder folder;
    const auto base = folder.getFolder();
    const auto wav = writeWav (base.getChildFile ("kick.wav"), 0.5f);

    const auto fifo = base.getChildFile ("pipe.wav");
    // A FIFO with no writer, which a plain blocking open for reading would wait on.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto linkToFifo = base.getChildFile ("pipe-link.wav");
    ASSERT_TRUE (fifo.createSymbolicLink (linkToFifo, true));
    const auto loopA = base.getChildFile ("loop-a.wav");
    const auto loopB = base.getChildFile ("loop-b.wav");
    // With the line below, two links naming each other, so resolving either never reaches a file.
    ASSERT_TRUE (loopA.createSymbolicLink (loopB, true));
    ASSERT_TRUE (loopB.createSymbolicLink (loopA, true));
    const auto linkToWav = base.getChildFile ("kick-link.wav");
    ASSERT_TRUE (wav.createSymbolicLink (linkToWav, true));
    // A directory with an audio extension, so its name alone cannot get it refused.
    const auto directory = base.getChildFile ("folder.wav");
    ASSERT_TRUE (directory.createDirectory());

    struct Case
    {
        const char* description;
        juce::File file;
        bool opens;
    };

    const Case cases[] = {
        { "a regular file", wav, true },
        { "a link to a regular file", linkToWav, true },
        { "a pipe that nobody writes to", fifo, false },
        { "a link to that pipe", linkToFifo, false },
        { "a link loop", loopA, false },
        { "a directory", directory, false },
        { "a device that never ends", juce::File ("/dev/zero"), false },
        { "a missing file", base.getChildFile ("missing.wav"), false },
        { "no path", juce::File(), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);

        struct Opening
        {
            juce::AudioFormatManager formats;
            juce::File file;
            OpenedInputFile opened;
        };

        // The lambda holds its own share of this state, so what it writes stays alive however long
        // its call runs.
        auto opening = std::make_shared<Opening>();
        registerInputFormats (opening->formats);
        opening->file = c.file;

        const bool finished = testing_support::finishesWithin (openingTimeLimitMs, [opening]
        {
            opening->opened = openInputFile (opening->formats, opening->file);
        });

        ASSERT_TRUE (finished) << "opening hung";
        EXPECT_EQ (opening->opened.reader != nullptr, c.opens);
        // The refusal is empty exactly when a reader was given.
        EXPECT_EQ (opening->opened.refusal, c.opens ? juce::String() : juce::String (unreadableInputRefusal));
        // The bare stream opener must agree with the reader opener on every case.
        EXPECT_EQ (InputFileStream::open (c.file) != nullptr, c.opens);
    }
}

// An opened stream keeps the 16 bytes it was opened with after its path is deleted or has another
// file moved over it; when the file itself is truncated, reads stop at the new end.
TEST (InputFileStream, AnOpenFileReadsAsItWasWhenItsPathIsDeletedReplacedOrCut)
{
    testing_support::TemporaryFolder folder;
    const auto file = writeBytes (folder.getFolder().getChildFile ("data.bin"), "0123456789abcdef");
    // The 16 bytes as written, the reference for every later read.
    const juce::MemoryBlock original (file.loadFileAsString().toRawUTF8(), 16);

    // Deleted: the open file still holds its bytes.
    {
        auto stream = InputFileStream::open (file);
        ASSERT_NE (stream, nullptr);
        ASSERT_TRUE (file.deleteFile());
        EXPECT_EQ (stream->getTotalLength(), 16);
        EXPECT_EQ (readAll (*stream), original);
        EXPECT_TRUE (stream->isExhausted());
    }

    // Replaced by another file of another size under the same name.
    {
        // Recreates the file deleted in the block above, with the same 16 bytes.
        writeBytes (file, "0123456789abcdef");
        auto stream = InputFileStream::open (file);
        ASSERT_NE (stream, nullptr);
        const auto replacement = writeBytes (folder.getFolder().getChildFile ("other.bin"), "xyz");
        // The move puts another file under the name; the open stream still holds the old file, so
        // it reads 16 bytes, not the replacement's 3.
        ASSERT_TRUE (replacement.moveFileTo (file));
        EXPECT_EQ (stream->getTotalLength(), 16);
        EXPECT_EQ (readAll (*stream), original);
    }

    // Cut short: reads stop where the file now ends, and the stream says it is exhausted
    // there, so a reader looping until then ends.
    {
        writeBytes (file, "0123456789abcdef");
        auto stream = InputFileStream::open (file);
        ASSERT_NE (stream, nullptr);
        // Unlike the two cases above, this shrinks the open file itself, to 5 bytes.
        ASSERT_EQ (::truncate (file.getFullPathName().toRawUTF8(), 5), 0);
        char bytes[16] {};
        ASSERT_TRUE (stream->setPosition (2));
        // From position 2 of a 5-byte file only bytes 2, 3 and 4 remain, so a 16-byte request
        // gives 3.
        EXPECT_EQ (stream->read (bytes, 16), 3);
        EXPECT_EQ (juce::String (bytes, 3), "234");
        EXPECT_TRUE (stream->isExhausted());
        EXPECT_EQ (stream->read (bytes, 16), 0);
    }
}

// WAV data named .mp3 or with no extension opens as WAV with all 3000 samples, and 4000 bytes of
// text named .wav is refused.
TEST (InputFileStream, TheContentChoosesTheFormatWhateverTheName)
{
    testing_support::TemporaryFolder folder;
    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    const auto wavAsMp3 = writeWav (folder.getFolder().getChildFile ("kick.mp3"), 0.5f);
    const auto wavWithoutExtension = writeWav (folder.getFolder().getChildFile ("kick"), 0.5f);
    const auto textAsWav = writeBytes (folder.getFolder().getChildFile ("notes.wav"), juce::String::repeatedString ("not audio ", 400));

    for (const auto& file : { wavAsMp3, wavWithoutExtension })
    {
        SCOPED_TRACE (file.getFileName());
        const auto opened = openInputFile (formats, file);
        ASSERT_NE (opened.reader, nullptr);
        EXPECT_EQ (opened.reader->getFormatName(), "WAV file");
        EXPECT_EQ (opened.reader->lengthInSamples, 3000);
    }

    const auto refused = openInputFile (formats, textAsWav);
    EXPECT_EQ (refused.reader, nullptr);
    EXPECT_EQ (refused.refusal, unreadableInputRefusal);
}

// Streams over one open file each keep their own position, and every stream or reader made
// from it later reads that file: a link switched to another file, a pipe or nothing since
// the opening changes nothing of what they read.
TEST (InputFileStream, EveryReaderOfAnOpenedFileReadsItWhateverItsPathNamesLater)
{
    testing_support::TemporaryFolder folder;
    const auto base = folder.getFolder();
    const auto wav = writeWav (base.getChildFile ("kick.wav"), 0.5f);
    const auto other = writeWav (base.getChildFile ("other.wav"), 0.9f);
    const auto fifo = base.getChildFile ("pipe.wav");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = base.getChildFile ("input.wav");

    // kick.wav as the plain WAV reader reads it: every reader in the loop must match these
    // samples.
    juce::AudioBuffer<float> expected (2, 3000);
    {
        juce::WavAudioFormat plainWav;
        std::unique_ptr<juce::AudioFormatReader> reader (plainWav.createReaderFor (wav.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        reader->read (&expected, 0, 3000, 0, true, true);
    }

    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    const struct
    {
        const char* what;
        juce::File target; // none: the link is removed
    } switches[] = {
        { "another recording", other },
        { "a pipe", fifo },
        { "nothing", juce::File() },
    };

    // For each switch the link names kick.wav again, the file is opened through it, and only then
    // is the link removed and, unless the target is empty, pointed elsewhere.
    for (const auto& [what, target] : switches)
    {
        SCOPED_TRACE (juce::String ("the link then names ") + what);
        link.deleteFile();
        ASSERT_TRUE (wav.createSymbolicLink (link, true));

        auto opened = openInputFile (formats, link);
        ASSERT_NE (opened.reader, nullptr);
        ASSERT_NE (opened.source, nullptr);

        // From here the path no longer names the opened file, yet readers made below must still
        // read kick.wav.
        link.deleteFile();

        if (target != juce::File())
        {
            ASSERT_TRUE (target.createSymbolicLink (link, true));
        }

        auto another = opened.openAnotherReader (formats);
        // A copy of the source must read the same opened file as the source does.
        auto fromCopy = InputFileSource (*opened.source).createReader (formats);

        for (auto* reader : { opened.reader.get(), another.get(), fromCopy.get() })
        {
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, 3000);
            juce::AudioBuffer<float> samples (2, 3000);
            // Read backwards, so that every read seeks.
            for (int start = 2000; start >= 0; start -= 1000)
                ASSERT_TRUE (reader->read (&samples, start, 1000, start, true, true));

            // Every seventh sample is compared; other.wav differs from kick.wav by level at nearly
            // every position, so reading it would fail here.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 3000; i += 7)
                    ASSERT_EQ (samples.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
        }

        // Raw streams over the same open file do not move each other.
        std::unique_ptr<juce::InputStream> first (InputFileSource (*opened.source).createInputStream());
        // Another copy gives a stream of its own; moving the first to 8 must leave this one at 0.
        std::unique_ptr<juce::InputStream> second (InputFileSource (*opened.source).createInputStream());
        ASSERT_NE (first, nullptr);
        ASSERT_NE (second, nullptr);
        ASSERT_TRUE (first->setPosition (8));
        char bytes[4] {};
        ASSERT_EQ (second->read (bytes, 4), 4);
        // A WAV file holds RIFF at byte 0 and WAVE at byte 8, so the bytes read show where each
        // stream stood.
        EXPECT_EQ (juce::String (bytes, 4), "RIFF");
        ASSERT_EQ (first->read (bytes, 4), 4);
        EXPECT_EQ (juce::String (bytes, 4), "WAVE");
        // Moved only by its own 4-byte read.
        EXPECT_EQ (second->getPosition(), 4);
    }
}

// A file rewritten in place between two readers, so that it no longer reads as it did when
// it was opened, gives no second reader: two readers of one input never disagree.
TEST (InputFileStream, NoSecondReaderOfAFileRewrittenInPlaceToReadOtherwise)
{
    testing_support::TemporaryFolder folder;
    const auto wav = writeWav (folder.getFolder().getChildFile ("kick.wav"), 0.5f);
    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (wav.loadFileAsData (bytes));
    const auto* data = static_cast<const char*> (bytes.getData());
    // Searches from byte 12, just past the RIFF header, for the fmt chunk, while 16 bytes past the
    // candidate still lie inside the file.
    size_t format = 12;
    while (format + 16 < bytes.getSize() && std::memcmp (data + format, "fmt ", 4) != 0)
        ++format;
    // Fails the test if no fmt chunk was found within that bound.
    ASSERT_LT (format + 16, bytes.getSize());

    const auto opened = openInputFile (formats, wav);
    ASSERT_NE (opened.reader, nullptr);
    ASSERT_EQ (opened.reader->sampleRate, 44100.0);

    // The same file, not a new one under its name: its rate field now says 22050 Hz.
    const int descriptor = ::open (wav.getFullPathName().toRawUTF8(), O_WRONLY);
    ASSERT_GE (descriptor, 0);
    const unsigned char rate22050[] = { 0x22, 0x56, 0, 0 };
    // The rate field lies 12 bytes past the chunk id (id, size, format tag, channel count); pwrite
    // changes it in the open file itself, without creating a new one.
    const auto written = ::pwrite (descriptor, rate22050, sizeof (rate22050), static_cast<off_t> (format + 12));
    ::close (descriptor);
    ASSERT_EQ (written, 4);

    // The header no longer reads as at the first opening, so no further reader is given.
    EXPECT_EQ (opened.openAnotherReader (formats), nullptr);
    ASSERT_NE (opened.source, nullptr);
    // Asked directly, the source reads the rewritten header, which shows the change reached the
    // opened file.
    const auto rereadFromTheSource = opened.source->createReader (formats);
    ASSERT_NE (rereadFromTheSource, nullptr);
    EXPECT_EQ (rereadFromTheSource->sampleRate, 22050.0);
}
