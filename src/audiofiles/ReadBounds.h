#pragma once

#include <juce_core/juce_core.h>

// What the input readers do alike with a read that reaches outside the file: silence there.

// Sets the samples of the given channels (null ones are skipped) to 0.
void clearChannels (int* const* channels, int numChannels, int offset, int numSamples) noexcept;

// Silences the part of a read before the file's start and past its length, and moves the
// read on to where the file begins; what is left to read may still run past the length.
void silenceOutsideFile (int* const* destChannels, int numDestChannels, int& startOffsetInDestBuffer,
                         juce::int64& startSampleInFile, int& numSamples, juce::int64 lengthInSamples) noexcept;
