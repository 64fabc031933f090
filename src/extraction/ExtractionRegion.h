#pragma once

#include <juce_core/juce_core.h>

// Where one job reads the input file and where the selection lies in what it reads.
struct ExtractionRegion
{
    juce::int64 readStart = 0; // first file sample read
    juce::int64 readEnd = 0;   // file sample at which reading stops (exclusive)
    int start = 0;             // the selection's first sample, counted from readStart
    int end = 0;               // end of the analysed region, counted from readStart (exclusive)

    int getLength() const noexcept { return static_cast<int> (readEnd - readStart); }

    // False when nothing of the selection lies inside the file.
    bool hasSelection() const noexcept { return start < end; }
};

// Plans the read for a selection of a file of fileLength samples: at most the selection's
// first 1.5 s, with up to 50 ms before and after it, never the file's last sample.
// A selection that reaches outside the file (a state saved with a longer file) is clamped
// to it, so that nothing outside the file is ever read.
ExtractionRegion planExtractionRegion (int startSample, int endSample, juce::int64 fileLength, double sampleRate);
