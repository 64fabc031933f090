#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

namespace testing_support
{
// A damaged or hostile input file, built byte by byte or patched from a small valid one.
struct CraftedAudioFile
{
    juce::String description;
    juce::String fileName; // its extension picks the format
    juce::MemoryBlock bytes;
    juce::String refusal;  // why opening it is refused; empty for a file that is read
    juce::int64 length = -1; // the frames a read file holds, where stated
    juce::String formatName {}; // the format that reads it, where stated
    // Where larger than the bytes, the file is extended to this size with a hole (sparse,
    // reading as zeros), so that a file of gigabytes costs no disk space.
    juce::int64 sparseSize = 0;

    // Writes the file under a new name made from the description, with fileName's extension.
    juce::File writeInto (const juce::File& folder) const;
};

// The crafted files, with the valid ones they are built from among them (read as they are),
// and files of other kinds under audio names: audio of codings and containers we do not read,
// bytes that are no audio at all, headers followed by gigabytes of zeros.
std::vector<CraftedAudioFile> makeCraftedAudioFiles();

// A linear ramp on the 16-bit grid, tiny once compressed. Channel 1 is the negation of
// channel 0.
juce::AudioBuffer<float> makeSteppedRamp (int numChannels, int numSamples);

// A level that changes every 4,096 samples, so that each frame of JUCE's FLAC writer takes a
// few bytes. Channel 1 is the negation of channel 0.
juce::AudioBuffer<float> makeBlockSteps (int numChannels, int numSamples);

// The stream that JUCE's FLAC writer makes of the buffer (blocks of 4,096 samples).
juce::MemoryBlock encodeFlac (const juce::AudioBuffer<float>& buffer, double sampleRate, int bitsPerSample);

// Byte offsets of the frames of a FLAC stream, found by decoding it, then the stream's end.
std::vector<size_t> findFlacFrames (const juce::MemoryBlock& flac);

// Fields of a FLAC stream's header (its STREAMINFO block), patched in place.
void setFlacChannels (juce::MemoryBlock& flac, unsigned int channels);
void setFlacBitsPerSample (juce::MemoryBlock& flac, unsigned int bitsPerSample);
void setFlacLength (juce::MemoryBlock& flac, juce::uint64 totalSamples);
void setFlacBlockSizes (juce::MemoryBlock& flac, unsigned int blockSize);

// The stream with a SEEKTABLE block after its header: a point at each frame, its byte offset
// moved by the shift (past the end of the stream for a damaged table).
juce::MemoryBlock addFlacSeekTable (const juce::MemoryBlock& flac, juce::uint64 offsetShift);

// A mono MPEG-1 Layer I stream at 44.1 kHz (or 48 or 32) and 128 kbit/s: frames of 136 bytes
// (128, 192) holding 384 samples each, a few subbands carrying a pattern. With a frame count,
// a Layer III frame carrying a Xing header that claims it comes first.
juce::MemoryBlock makeMp3 (int numFrames, juce::uint32 xingFrameCount = 0, int sampleRate = 44100);

// A stereo FLAC stream whose frames hold one channel from the given frame on: the frames of
// the stereo encoding before it, then those of the encoding of its first channel alone.
juce::MemoryBlock makeFlacTurningMono (const juce::AudioBuffer<float>& stereo, int bitsPerSample, int firstMonoFrame);

// An ID3v2.3 tag of the given body size (a title, then zeros: padding) before the bytes.
juce::MemoryBlock withId3Tag (const juce::MemoryBlock& after, juce::uint32 bodyBytes = 200);

// The stream that JUCE's Ogg Vorbis writer makes of the buffer, at its lowest quality.
juce::MemoryBlock encodeOgg (const juce::AudioBuffer<float>& buffer, double sampleRate);

// Sets the rate in the stream's identification header (on its first page).
void setOggSampleRate (juce::MemoryBlock& ogg, juce::uint32 sampleRate);
}
