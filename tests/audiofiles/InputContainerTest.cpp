/*
 * Checks how the leading bytes of a stream decide its input container, how long an MPEG audio
 * frame is, and where MPEG audio begins. It also checks that recognition reads only a bounded
 * number of bytes, and that real MP3 files cut after one, two or three frames are refused or
 * opened. Small helpers build byte blocks by concatenation: ID3v2 tags, single-packet Ogg pages
 * and zero-padded packets. Most cases are prefixed with four "lead" bytes and read from position
 * 4, so each check also proves the stream position is restored.
 */
#include "CountingStream.h"

#include "audiofiles/InputContainer.h"
#include "audiofiles/InputFileReaders.h"
#include "support/CraftedAudioFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

namespace
{
// Appends the parts in the order given; an empty list gives an empty block.
juce::MemoryBlock bytes (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock block;

    for (const auto& part : parts)
        block.append (part.getData(), part.getSize());

    return block;
}

juce::MemoryBlock text (const char* characters, size_t count)
{
    return juce::MemoryBlock (characters, count);
}

juce::MemoryBlock zeros (size_t count)
{
    // The second argument asks for zero-initialised memory, so the block holds count zero bytes.
    return juce::MemoryBlock (count, true);
}

// An ID3v2.4 tag header whose size field claims bodyBytes, and that many zeros unless told.
juce::MemoryBlock id3Tag (juce::uint32 bodyBytes, bool withBody = true)
{
    // The size is stored syncsafe, seven bits per byte with the top bit clear. For example, 500
    // becomes 0, 0, 3, 116, because 3 * 128 + 116 = 500.
    const char header[] = { 'I', 'D', '3', 4, 0, 0, static_cast<char> ((bodyBytes >> 21) & 0x7f),
                            static_cast<char> ((bodyBytes >> 14) & 0x7f), static_cast<char> ((bodyBytes >> 7) & 0x7f),
                            static_cast<char> (bodyBytes & 0x7f) };
    // Without a body only the 10-byte header is returned, so the tag claims bytes the stream does
    // not hold. With a body, id3Tag (500) is 510 bytes long.
    return bytes ({ text (header, 10), withBody ? zeros (bodyBytes) : juce::MemoryBlock() });
}

// An Ogg page header (checksum left 0: the recogniser does not check it) and one packet of at
// most 64,769 bytes.
juce::MemoryBlock oggPage (bool beginsStream, char serial, const juce::MemoryBlock& packet)
{
    // Lacing splits the packet into 255-byte segments plus one final segment holding the
    // remainder. A 40-byte packet gets one lacing value, 40. A 20,000-byte packet gets 78 values
    // of 255 and a final 110, since 78 * 255 = 19,890.
    const auto fullSegments = packet.getSize() / 255;
    // Byte 5 is the header-type flags, where 2 marks a page that begins a stream. Byte 14 is the
    // low byte of the serial number. The last byte is the segment count, which must fit in one
    // byte.
    const char header[] = { 'O', 'g', 'g', 'S', 0, static_cast<char> (beginsStream ? 2 : 0), 0, 0, 0, 0, 0, 0, 0, 0,
                            serial, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, static_cast<char> (fullSegments + 1) };
    juce::MemoryBlock lacing (fullSegments + 1);
    lacing.fillWith (255);
    // When the size is an exact multiple of 255, this final lacing value is 0. That zero is what
    // ends the packet rather than leaving it continued.
    lacing[fullSegments] = static_cast<char> (packet.getSize() % 255);
    return bytes ({ text (header, sizeof (header)), lacing, packet });
}

// Pads the head with zeros up to totalBytes. It relies on totalBytes being at least headBytes,
// since the subtraction is unsigned.
juce::MemoryBlock packet (const char* head, size_t headBytes, size_t totalBytes = 40)
{
    return bytes ({ text (head, headBytes), zeros (totalBytes - headBytes) });
}

// Turns the enum into text so that a failed EXPECT_STREQ prints readable names rather than
// numbers.
const char* nameOf (InputContainer container)
{
    switch (container)
    {
        case InputContainer::unknown: return "unknown";
        case InputContainer::wav: return "wav";
        case InputContainer::aiff: return "aiff";
        case InputContainer::flac: return "flac";
        case InputContainer::oggVorbis: return "oggVorbis";
        case InputContainer::mp3: return "mp3";
        case InputContainer::unreadAudio: return "unreadAudio";
    }

    // Reached only for a value outside the listed enumerators.
    return "?";
}
}

TEST (InputContainer, MpegFrameLengthsFollowTheHeadersFieldsAndReservedValuesGiveNone)
{
    struct Case
    {
        const char* what;
        juce::uint8 header[4];
        int frameBytes;
    };

    const Case cases[] = {
        { "MPEG-1 Layer III, 128 kbit/s, 44.1 kHz", { 0xff, 0xfb, 0x90, 0xc0 }, 417 },
        { "the same, padded", { 0xff, 0xfb, 0x92, 0xc0 }, 418 },
        { "MPEG-1 Layer I, 128 kbit/s, 44.1 kHz", { 0xff, 0xff, 0x40, 0xc0 }, 136 },
        { "MPEG-1 Layer I, padded (a slot is 4 bytes)", { 0xff, 0xff, 0x42, 0xc0 }, 140 },
        { "MPEG-1 Layer II, 384 kbit/s, 32 kHz, padded", { 0xff, 0xfd, 0xea, 0xc0 }, 1729 },
        { "MPEG-2 Layer III, 64 kbit/s, 22.05 kHz", { 0xff, 0xf3, 0x80, 0xc0 }, 208 },
        { "MPEG-2 Layer II, 160 kbit/s, 16 kHz", { 0xff, 0xf5, 0xe8, 0xc0 }, 1440 },
        { "MPEG-2.5 Layer III, 160 kbit/s, 8 kHz", { 0xff, 0xe3, 0xe8, 0xc0 }, 1440 },
        { "MPEG-2.5 Layer II, 160 kbit/s, 8 kHz, padded", { 0xff, 0xe5, 0xea, 0xc0 }, 2881 },
        { "no sync", { 0xff, 0x7b, 0x90, 0xc0 }, 0 },
        { "reserved version", { 0xff, 0xeb, 0x90, 0xc0 }, 0 },
        { "reserved layer", { 0xff, 0xf9, 0x90, 0xc0 }, 0 },
        { "free format", { 0xff, 0xfb, 0x00, 0xc0 }, 0 },
        { "forbidden bit rate", { 0xff, 0xfb, 0xf0, 0xc0 }, 0 },
        { "reserved sample rate", { 0xff, 0xfb, 0x9c, 0xc0 }, 0 },
    };

    // The description is streamed into the failure message so the failing header can be
    // identified.
    for (const auto& c : cases)
        EXPECT_EQ (mpegAudioFrameBytes (c.header), c.frameBytes) << c.what;
}

TEST (InputContainer, TheFirstBytesTellTheContainer)
{
    const auto mp3 = testing_support::makeMp3 (3);
    // Builds a chunk header of the given ID, four fixed size bytes and the form type, followed by
    // 52 zero bytes.
    const auto form = [] (const char* container, const char* type)
    {
        return bytes ({ text (container, 4), text ("\x40\x00\x00\x00", 4), text (type, 4), zeros (52) });
    };
    // The seven identification bytes are padded to 40, so this page is 27 + 1 + 40 = 68 bytes.
    const auto vorbis = oggPage (true, 1, packet ("\x01vorbis", 7));
    const auto skeleton = oggPage (true, 2, packet ("fishead\0", 8, 64));

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        InputContainer container;
    };

    // The expectations require several rules. An ID3v2 tag is skipped before FLAC and MPEG but not
    // before WAV or AIFF. Only Vorbis among Ogg's beginning pages counts as oggVorbis. A
    // non-beginning page, a cut page, or too many beginning pages before Vorbis leave it
    // unreadAudio.
    const Case cases[] = {
        { "RIFF WAVE", form ("RIFF", "WAVE"), InputContainer::wav },
        { "RF64 WAVE", form ("RF64", "WAVE"), InputContainer::wav },
        { "RIFF of another form", form ("RIFF", "AVI "), InputContainer::unknown },
        { "FORM AIFF", form ("FORM", "AIFF"), InputContainer::aiff },
        { "FORM AIFC", form ("FORM", "AIFC"), InputContainer::aiff },
        { "FORM of another type", form ("FORM", "8SVX"), InputContainer::unknown },
        { "RIFX WAVE", form ("RIFX", "WAVE"), InputContainer::unreadAudio },
        { "BW64 WAVE", form ("BW64", "WAVE"), InputContainer::unreadAudio },
        { "CAF", bytes ({ text ("caff\x00\x01\x00\x00", 8), zeros (40) }), InputContainer::unreadAudio },
        { "Wave64", bytes ({ text ("riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00", 16), zeros (40) }),
          InputContainer::unreadAudio },
        { "FLAC", bytes ({ text ("fLaC", 4), zeros (40) }), InputContainer::flac },
        { "FLAC behind two ID3v2 tags", bytes ({ id3Tag (100), id3Tag (20), text ("fLaC", 4), zeros (40) }),
          InputContainer::flac },
        { "WAV behind an ID3v2 tag", bytes ({ id3Tag (100), form ("RIFF", "WAVE") }), InputContainer::unreadAudio },
        { "AIFF behind an ID3v2 tag", bytes ({ id3Tag (100), form ("FORM", "AIFF") }), InputContainer::unreadAudio },
        { "Ogg Vorbis", bytes ({ vorbis, zeros (100) }), InputContainer::oggVorbis },
        { "Ogg Skeleton, then Vorbis", bytes ({ skeleton, vorbis }), InputContainer::oggVorbis },
        { "Ogg Skeleton alone", skeleton, InputContainer::unknown },
        { "Ogg Opus", oggPage (true, 1, packet ("OpusHead", 8, 19)), InputContainer::unreadAudio },
        { "Ogg Skeleton, then FLAC", bytes ({ skeleton, oggPage (true, 1, packet ("\x7f" "FLAC", 5, 51)) }),
          InputContainer::unreadAudio },
        { "Ogg Theora, then Vorbis", bytes ({ oggPage (true, 1, packet ("\x80theora", 7, 42)), vorbis }),
          InputContainer::oggVorbis },
        { "Ogg Opus and FLAC, then Vorbis",
          bytes ({ oggPage (true, 3, packet ("OpusHead", 8, 19)), oggPage (true, 4, packet ("\x7f" "FLAC", 5, 51)), vorbis }),
          InputContainer::oggVorbis },
        { "Ogg Skeleton of a 20 KB page, then Vorbis",
          bytes ({ oggPage (true, 2, packet ("fishead\0", 8, 20000)), vorbis }), InputContainer::oggVorbis },
        { "Ogg Theora, then a page of it, then Vorbis",
          bytes ({ oggPage (true, 1, packet ("\x80theora", 7, 42)), oggPage (false, 1, packet ("", 0)), vorbis }),
          InputContainer::unreadAudio },
        { "Ogg Opus, then Vorbis cut in its first page",
          bytes ({ oggPage (true, 3, packet ("OpusHead", 8, 19)), text (static_cast<const char*> (vorbis.getData()), 40) }),
          InputContainer::unreadAudio },
        { "Ogg of 32 Opus streams, then Vorbis", [&vorbis]
          {
              juce::MemoryBlock many;
              // Makes 32 pages with serials 10 to 41, each beginning a stream, all placed before
              // the Vorbis page.
              for (char serial = 10; serial < 42; ++serial)
                  many.append (oggPage (true, serial, packet ("OpusHead", 8, 19)).getData(), 47);
              return bytes ({ many, vorbis });
          }(),
          InputContainer::unreadAudio },
        { "an Ogg page that begins no stream", oggPage (false, 1, packet ("\x01vorbis", 7)), InputContainer::unknown },
        { "Ogg cut inside its first page's header", text ("OggS\x00\x02\x00\x00", 8), InputContainer::unknown },
        { "three MPEG frames", mp3, InputContainer::mp3 },
        { "two MPEG frames", bytes ({ text (static_cast<const char*> (mp3.getData()), 272) }), InputContainer::unknown },
        { "MPEG frames behind an ID3v2 tag and zeros", bytes ({ id3Tag (500), zeros (1000), mp3 }), InputContainer::mp3 },
        { "MPEG frames behind an ID3v2 tag and 4,097 zeros", bytes ({ id3Tag (500), zeros (4097), mp3 }),
          InputContainer::unknown },
        { "MPEG frames behind zeros without a tag", bytes ({ zeros (10), mp3 }), InputContainer::mp3 },
        { "MPEG frames behind 4,096 zeros without a tag", bytes ({ zeros (4096), mp3 }), InputContainer::mp3 },
        { "MPEG frames behind 4,097 zeros without a tag", bytes ({ zeros (4097), mp3 }), InputContainer::unknown },
        { "MPEG frames behind an ID3v2 tag and junk", bytes ({ id3Tag (500), text ("junk", 4), mp3 }),
          InputContainer::unknown },
        { "an ID3v2 tag claiming more than the stream", bytes ({ id3Tag (100000, false), mp3 }), InputContainer::unknown },
        { "an ID3v2 tag of a version that does not exist", bytes ({ text ("ID3\x05\x00\x00\x00\x00\x00\x00", 10), mp3 }),
          InputContainer::unknown },
        { "an ID3v2 tag alone", id3Tag (100), InputContainer::unknown },
        { "nothing", {}, InputContainer::unknown },
        { "text", text ("RIFF is a word, WAVE is another", 31), InputContainer::unknown },
    };

    // Each case is prefixed with four bytes and read from position 4. This checks both that
    // recognition is relative to the current position and that the position is restored
    // afterwards.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // From a position other than the start, which it leaves as it found it.
        const auto withLead = bytes ({ text ("lead", 4), c.bytes });
        juce::MemoryInputStream stream (withLead, false);
        ASSERT_TRUE (stream.setPosition (4));
        EXPECT_STREQ (nameOf (recogniseInputContainer (stream)), nameOf (c.container));
        EXPECT_EQ (stream.getPosition(), 4);
    }
}

// The expected starts count from the case's own bytes. For example, 510 + 30 + 1000 = 1540 covers
// two tags of 500 and 20 body bytes and the zeros after them.
TEST (InputContainer, MpegAudioStartsAtTheFirstOfTheThreeFramesPastTagsAndZeros)
{
    const auto mp3 = testing_support::makeMp3 (3);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        juce::int64 start;
    };

    // A start of -1 means no run of three frames was found; it stays -1 rather than being shifted
    // by the lead.
    const Case cases[] = {
        { "three MPEG frames", mp3, 0 },
        { "behind 100 zeros", bytes ({ zeros (100), mp3 }), 100 },
        { "behind two ID3v2 tags and zeros", bytes ({ id3Tag (500), id3Tag (20), zeros (1000), mp3 }), 1540 },
        // Nothing but zeros may come before the frames.
        { "behind zeros, a stray byte then the frames", bytes ({ zeros (100), text ("\x01", 1), mp3 }), -1 },
        { "two MPEG frames behind zeros", bytes ({ zeros (100), text (static_cast<const char*> (mp3.getData()), 272) }), -1 },
        { "FLAC", bytes ({ text ("fLaC", 4), zeros (40) }), -1 },
        { "MPEG frames behind 4,097 zeros", bytes ({ zeros (4097), mp3 }), -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto withLead = bytes ({ text ("lead", 4), c.bytes });
        juce::MemoryInputStream stream (withLead, false);
        ASSERT_TRUE (stream.setPosition (4));
        // Found starts are shifted by the four lead bytes, so the result must be an absolute
        // stream position.
        EXPECT_EQ (findMpegAudioStart (stream), c.start < 0 ? -1 : 4 + c.start);
        EXPECT_EQ (stream.getPosition(), 4);
    }
}

// Whatever the stream's length, recognition may read at most 2 * 16384 = 32,768 bytes.
TEST (InputContainer, RecognitionReadsOnlyTheFirstBytesWhateverTheStreamsSize)
{
    // The stream claims 2^40 bytes, far more than could be read, so any scan tied to the stream
    // size would exceed the byte limit.
    constexpr juce::int64 terabyte = juce::int64 { 1 } << 40;
    const auto mp3 = testing_support::makeMp3 (3);

    struct Case
    {
        const char* what;
        juce::MemoryBlock head;
        InputContainer container;
    };

    // A tag's bytes are stepped over, not read.
    const Case cases[] = {
        { "zeros", {}, InputContainer::unknown },
        { "a RIFF header, then zeros", text ("RIFF\xf0\xff\xff\x3fWAVE", 12), InputContainer::wav },
        { "an ID3v2 tag of 256 MB, then zeros", id3Tag (0x0fffffff, false), InputContainer::unknown },
        { "MPEG frames", mp3, InputContainer::mp3 },
        { "Ogg Skeleton of a 60 KB page, then Vorbis",
          bytes ({ oggPage (true, 2, packet ("fishead\0", 8, 60000)), oggPage (true, 1, packet ("\x01vorbis", 7)) }),
          InputContainer::oggVorbis },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The stream serves the head bytes, reports the given total length, and counts in
        // bytesRead what was actually read.
        testing_support::CountingStream stream (c.head, terabyte);
        EXPECT_STREQ (nameOf (recogniseInputContainer (stream)), nameOf (c.container));
        // The 60,000-byte Skeleton packet makes a page of 27 + 236 + 60,000 bytes, which is larger
        // than this limit. Its body must therefore be stepped over by position, not read.
        EXPECT_LE (stream.bytesRead, 2 * 16384);
    }
}

TEST (InputContainer, EncodedMp3FilesCutToTwoFramesAreRefusedAndToThreeOpen)
{
    // Registers the readers that openInputStream chooses among, so the three-frame cut can open as
    // an MP3 file.
    juce::AudioFormatManager formats;
    registerInputFormats (formats);

    // Encoded by an MP3 encoder: MPEG-2 Layer III without a tag, and a VBR stream behind an
    // ID3v2 tag whose first frame carries the Xing header.
    for (const auto* name : { "mp3-cbr-stereo.mp3", "mp3-vbr-id3-mono.mp3" })
    {
        SCOPED_TRACE (name);
        juce::MemoryBlock whole;
        ASSERT_TRUE (juce::File (ZAZIROVIR_FILE_CORPUS).getChildFile (name).loadFileAsData (whole));
        const auto* data = static_cast<const juce::uint8*> (whole.getData());

        // The frames start after the tag, if any: its size is syncsafe, 7 bits a byte.
        size_t position = 0;

        // A leading ID3v2 tag is skipped: its 10-byte header plus the syncsafe body size held in
        // bytes 6 to 9.
        if (std::memcmp (data, "ID3", 3) == 0)
            position = 10 + ((size_t (data[6]) << 21) | (size_t (data[7]) << 14) | (size_t (data[8]) << 7) | data[9]);

        // Records the end offset of each of the first three frames, which become the cut points.
        std::vector<size_t> frameEnds;

        // Stops after three frames, or when fewer than four header bytes remain. In the second
        // case the size check afterwards fails the test.
        while (frameEnds.size() < 3 && position + 4 <= whole.getSize())
        {
            const auto length = mpegAudioFrameBytes (data + position);
            ASSERT_GT (length, 0) << "no frame at " << position;
            // Each frame's length comes from its own header, so a zero length asserts rather than
            // looping forever in place.
            position += static_cast<size_t> (length);
            frameEnds.push_back (position);
        }

        ASSERT_EQ (frameEnds.size(), 3u);

        for (size_t frames = 1; frames <= 3; ++frames)
        {
            SCOPED_TRACE (juce::String (frames) + " frames");
            const auto cut = frameEnds[frames - 1];
            // The third argument tells the stream to keep its own copy of the first cut bytes, so
            // it does not depend on whole staying alive.
            const auto opened = openInputStream (formats, std::make_unique<juce::MemoryInputStream> (data, cut, true));

            // Cuts after one or two frames must be refused with the unreadable-input reason and no
            // reader. Only a cut after three frames may open.
            if (frames < 3)
            {
                EXPECT_EQ (opened.reader, nullptr);
                EXPECT_EQ (opened.refusal, unreadableInputRefusal);
                continue;
            }

            ASSERT_NE (opened.reader, nullptr) << opened.refusal;
            EXPECT_EQ (opened.reader->getFormatName(), "MP3 file");
        }
    }
}
