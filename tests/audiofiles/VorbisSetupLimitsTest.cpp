/*
 * Tests vorbis_setup_limits::readBooks on the setup headers libvorbis's encoder writes and on
 * hand-made headers from ogg_streams::setupHeaderOfBooks. encodersSetupHeader runs the encoder
 * only far enough to get its three header packets and keeps the third, the setup header. readable
 * wraps readBooks over a MemoryBlock and fills the caller's Books. Encoder headers across six
 * channel, rate and quality layouts must pass and count many books, and must fail once cut short.
 * The hand-made headers pin both bounds from each side and check that a wrong packet type or a
 * too-short packet is refused.
 */
#include "audiofiles/VorbisSetupLimits.h"
#include "support/OggStreams.h"

#include <gtest/gtest.h>

#include <vorbis/vorbisenc.h>

namespace
{
// The setup header libvorbis's encoder writes for the layout and quality.
juce::MemoryBlock encodersSetupHeader (int channels, long rate, float quality)
{
    // Info and comment are initialised before anything can fail, so the clears at the end run on
    // every path. If the VBR setup refuses the layout, the block stays empty and the caller's size
    // assertion fails.
    vorbis_info info;
    vorbis_info_init (&info);
    vorbis_comment comment;
    vorbis_comment_init (&comment);
    juce::MemoryBlock setup;

    if (vorbis_encode_init_vbr (&info, channels, rate, quality) == 0)
    {
        vorbis_dsp_state dsp;
        vorbis_analysis_init (&dsp, &info);
        ogg_packet identification, comments, books;
        // headerout yields the identification, comment and setup packets in that order. Only the
        // third is appended, and MemoryBlock::append copies it before vorbis_dsp_clear frees the
        // state that owns those bytes.
        vorbis_analysis_headerout (&dsp, &comment, &identification, &comments, &books);
        setup.append (books.packet, static_cast<size_t> (books.bytes));
        vorbis_dsp_clear (&dsp);
    }

    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return setup;
}

bool readable (const juce::MemoryBlock& packet, vorbis_setup_limits::Books& books)
{
    return vorbis_setup_limits::readBooks (static_cast<const unsigned char*> (packet.getData()), packet.getSize(), books);
}
}

TEST (VorbisSetupLimits, PassesEveryEncodersHeaderAndCountsItsBooks)
{
    struct Case
    {
        int channels;
        long rate;
        float quality;
    };

    const Case cases[] = { { 1, 8000, -0.1f }, { 1, 22050, 0.0f }, { 2, 44100, 0.3f }, { 2, 48000, 0.6f },
                           { 2, 44100, 1.0f }, { 6, 96000, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels at " + juce::String (c.rate) + ", quality "
                      + juce::String (c.quality));
        const auto setup = encodersSetupHeader (c.channels, c.rate, c.quality);
        // The packet type byte and the six-byte codec name take seven bytes, so a shorter block
        // cannot hold any codebooks.
        ASSERT_GT (setup.getSize(), 7u);

        vorbis_setup_limits::Books books;
        ASSERT_TRUE (readable (setup, books));
        // A real encoder's totals, more than ten books and more than a thousand entries, show that
        // readBooks adds across all books rather than stopping after the first.
        EXPECT_GT (books.count, 10);
        EXPECT_GT (books.entries, 1000u);
        // The bounds leave ten times what encoders write.
        EXPECT_LE (books.entries * 10, vorbis_setup_limits::mostEntriesInAll);

        // Cut inside its codebooks, it is not read as whole.
        juce::MemoryBlock cut (setup.getData(), 40);
        // The Books left over from the whole header are reused here, and only the return value is
        // checked.
        EXPECT_FALSE (readable (cut, books));
    }
}

TEST (VorbisSetupLimits, RefusesCodebooksPastTheBoundsAndPacketsThatAreNoSetupHeader)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock packet;
        bool passes;
    };

    // The bound cases fix the comparisons exactly: one book of mostEntriesPerBook passes, one more
    // entry fails, and five books each at that bound fail only because their sum exceeds
    // mostEntriesInAll.
    const Case cases[] = {
        { "256 books of 2^23 - 1 entries", ogg_streams::setupHeaderOfBooks (256, (1u << 23) - 1), false },
        { "one book of one entry past the bound",
          ogg_streams::setupHeaderOfBooks (1, vorbis_setup_limits::mostEntriesPerBook + 1), false },
        { "one book at the bound", ogg_streams::setupHeaderOfBooks (1, vorbis_setup_limits::mostEntriesPerBook), true },
        { "books at the bound per book, past it in all", ogg_streams::setupHeaderOfBooks (5, vorbis_setup_limits::mostEntriesPerBook), false },
        { "the comment header's type", [] { auto p = ogg_streams::setupHeaderOfBooks (1, 8); static_cast<char*> (p.getData())[0] = 3; return p; }(), false },
        { "a packet shorter than its name", juce::MemoryBlock ("\x05vorb", 5), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        vorbis_setup_limits::Books books;
        EXPECT_EQ (readable (c.packet, books), c.passes);
    }
}
