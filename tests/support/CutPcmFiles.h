#pragma once

#include "support/AudioFixtures.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <vector>

// WAV and AIFF files cut short while a reader holds them open, as when another program
// exports a loaded file again, and the check of what a read of one gives.
namespace testing_support
{
// An uncompressed file: the extension picks the container.
struct PcmFileKind
{
    const char* description;
    const char* extension;
    int numChannels;
    int bitsPerSample;

    int frameBytes() const noexcept { return numChannels * bitsPerSample / 8; }
};

// Both byte orders and samples of one to three bytes; 8-bit WAV stores offset binary, in
// which a zero byte is the lowest level, not silence.
std::vector<PcmFileKind> cutPcmFileKinds();

// Where a file is cut.
enum class PcmCut
{
    toHalf,        // half its bytes
    insideAFrame,  // a byte short of the end of a frame a third of the way into its samples
    toNothing      // 0 bytes
};

juce::String describe (PcmCut cut);

// Writes the buffer, whose channels are the kind's, as a file of that kind; none on failure.
juce::File writePcmFile (const TemporaryFolder& folder, const juce::String& name, const PcmFileKind& kind,
                         const juce::AudioBuffer<float>& buffer, double sampleRate);

// Cuts the file in place, leaving whoever has it open with fewer bytes, and returns the frames
// it still holds whole; -1 when its samples are not found or it cannot be cut.
juce::int64 cutPcmFile (const juce::File& file, const PcmFileKind& kind, PcmCut cut);

// Checks samples read from frame `first` on of a cut file against those read there before the
// cut (as many, and as many channels as the file has): every one finite and within full scale,
// the same while the file still holds their frame whole (a mono file's in every channel of the
// read), silence after.
::testing::AssertionResult readsAsCut (const juce::AudioBuffer<float>& read, const juce::AudioBuffer<float>& original,
                                       juce::int64 first, juce::int64 wholeFrames);
}
