/*
 * Plans one job's read. It clamps the selection to the file and limits it to 1.5 s. It widens the
 * read by a 50 ms margin on each side, ending before the file's last sample, and expresses the
 * selection relative to the read start.
 */
#include "extraction/ExtractionRegion.h"

ExtractionRegion planExtractionRegion (int startSample, int endSample, juce::int64 fileLength, double sampleRate)
{
    const auto length = juce::jmax ((juce::int64) 0, fileLength);
    const auto longest = static_cast<juce::int64> (1.5 * sampleRate);
    // At 48 kHz this gives at most 72000 samples of selection and a margin of 2400 samples.
    const auto margin = static_cast<juce::int64> (0.05 * sampleRate);

    const auto first = juce::jlimit ((juce::int64) 0, length, (juce::int64) startSample);
    auto last = juce::jlimit ((juce::int64) 0, length, (juce::int64) endSample);

    if (last - first > longest)
        last = first + longest;

    ExtractionRegion region;
    region.readStart = juce::jmax ((juce::int64) 0, first - margin);
    // readEnd never falls below readStart, so getLength is never negative.
    region.readEnd = juce::jmax (region.readStart, juce::jmin (last + margin, length - 1));

    const auto start = first - region.readStart;
    // At 48 kHz, a selection of 10000..20000 in a long file reads 7600..22400. It gives start 2400
    // and end min(12399, 14800) = 12399.
    const auto end = juce::jmin (last - region.readStart - 1, (juce::int64) region.getLength());

    // When end is not after start, both stay 0 and hasSelection reports false.
    if (end > start)
    {
        region.start = static_cast<int> (start);
        region.end = static_cast<int> (end);
    }

    return region;
}
