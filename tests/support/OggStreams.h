#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <utility>
#include <vector>

// Ogg Vorbis streams built page by page with libogg and libvorbis, so that tests can shape their
// granules, add a Skeleton stream or damage pages, and the decode that libvorbisfile itself
// gives them read from the first byte on, with no seek.
namespace ogg_streams
{
struct Encoding
{
    float quality = 0.1f;
    int serial = 1000;
    // Added to every audio page's granule position, as a capture of a live stream has it.
    juce::int64 granuleOrigin = 0;
    // A Skeleton stream (its head and one bone) before the Vorbis stream's headers.
    bool skeleton = false;
    // The size audio pages are filled to; 0 for libogg's own, about 4 KB.
    int pageBytes = 1024;
    // Written in place of the encoder's setup header when not empty.
    juce::MemoryBlock setupHeader;
};

juce::MemoryBlock encode (const juce::AudioBuffer<float>& buffer, int sampleRate, const Encoding& encoding);

// A setup header of the given number of codebooks, each of one dimension and the given number of
// entries, all of one code length (a few bytes each), and nothing after them.
juce::MemoryBlock setupHeaderOfBooks (int books, juce::uint32 entries);

// Offsets of the pages, then the stream's end.
std::vector<size_t> pageOffsets (const juce::MemoryBlock& ogg);

// The page's fields; setGranule recomputes the page's checksum.
juce::int64 granuleOf (const juce::MemoryBlock& ogg, size_t pageOffset);
int serialOf (const juce::MemoryBlock& ogg, size_t pageOffset);
bool startsStream (const juce::MemoryBlock& ogg, size_t pageOffset);
void setGranule (juce::MemoryBlock& ogg, size_t pageOffset, juce::int64 granule);
void setEndsStream (juce::MemoryBlock& ogg, size_t pageOffset, bool endsStream);
// Adds the shift to the sequence numbers of the Vorbis stream's pages from the given audio page
// on: a jump in the numbers with no page lost.
juce::MemoryBlock withSequenceJump (juce::MemoryBlock ogg, size_t audioPage, int shift);
// Recomputes the checksum of the page after its bytes were changed.
void sealPage (juce::MemoryBlock& ogg, size_t pageOffset);

// Offsets of the pages of the stream that carries the Vorbis audio, past its three headers,
// and the Vorbis stream's serial.
std::vector<size_t> audioPages (const juce::MemoryBlock& ogg);

// The stream with bytes of its audio pages changed, each given by its audio page and offset
// into the page, and the checksums left as they were.
juce::MemoryBlock withAudioPagesDamaged (juce::MemoryBlock ogg, const std::vector<std::pair<size_t, size_t>>& changed);

// The stream with its setup header (on its second page) cut off in the middle of its codebooks
// by a run of set bits, the page's checksum recomputed so that the damage reaches the decoder.
juce::MemoryBlock withSetupHeaderDamaged (juce::MemoryBlock ogg);

// A stream of another codec: a first page holding the head packet (beginning the stream), then
// pages of filler packets of the given size, the last ending the stream.
juce::MemoryBlock otherCodecStream (const juce::MemoryBlock& head, int serial, int numPages, int packetBytes);

// The streams multiplexed into one file: the beginning-of-stream pages that each stream starts
// with, in turn, then the other pages of the streams, one of each in turn.
juce::MemoryBlock multiplexed (const std::vector<juce::MemoryBlock>& streams);

// The file with copies of pages put in again: each given page index is repeated once right after
// itself and once more two pages later.
juce::MemoryBlock withPagesRepeated (const juce::MemoryBlock& ogg, const std::vector<size_t>& pageIndices);

// The file with a damaged copy put in right before each given page: one byte of its body changed,
// its checksum left as it was.
juce::MemoryBlock withDamagedCopiesBefore (const juce::MemoryBlock& ogg, const std::vector<size_t>& pageIndices);

// What withPagesInserted puts in: pages that carry nothing (no segments) with the granule of
// the page before or with none (-1), or pages that each hold one packet of no bytes.
enum class Inserted { emptyPages, emptyPagesWithoutGranule, emptyPackets };

// The file with pages of the Vorbis stream put in after each given audio page (by index, -1 for
// after the setup header's page), the given number of each. The stream's later pages are
// renumbered after them, so that no page is missing.
juce::MemoryBlock withPagesInserted (const juce::MemoryBlock& ogg, const std::vector<std::pair<int, int>>& countAfterPage,
                                     Inserted inserted = Inserted::emptyPages);

// The file without its page at the offset.
juce::MemoryBlock withoutPage (const juce::MemoryBlock& ogg, size_t pageOffset);

// The samples libvorbisfile decodes from the first byte, reading forwards only, until the
// data ends or a link changes the first link's channel count or rate. Holes are passed over.
std::vector<std::vector<float>> decodeInOrder (const juce::MemoryBlock& ogg);
}
