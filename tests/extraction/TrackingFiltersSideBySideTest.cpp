#include "extraction/Extractor.h"
#include "extraction/reference/ReferenceTrackingFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using Buffer = juce::AudioBuffer<float>;

Buffer noise (int numChannels, int numSamples, int seed)
{
    Buffer buffer (numChannels, numSamples);
    juce::Random random (seed);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, (random.nextFloat() - 0.5f) * 1.6f * (i % 900 < 60 ? 2.0f : 1.0f));

    return buffer;
}

// A cutoff that falls from 8 kHz to 60 Hz, with a flat stretch so that repeated cutoffs
// reuse their coefficients, and shorter than the longest buffer so that its last entry holds.
std::vector<double> curve (int length)
{
    std::vector<double> values (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
        values[static_cast<size_t> (i)] = i < length / 3 ? 8000.0 * std::pow (60.0 / 8000.0, 3.0 * i / length) : 60.0 + (i % 97 == 0 ? 1.0 : 0.0);

    return values;
}

bool sameBits (const Buffer& a, const Buffer& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;

    return true;
}
}

// Buffers of different lengths and channel counts filtered side by side (more channels than
// one group of lanes, one buffer in place, one without samples) each get the bits of the
// literal filter run on them alone.
TEST (TrackingFiltersSideBySide, EachBufferMatchesTheReferenceOnItsOwn)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        Extractor extractor;
        extractor.setFileSampleRate (sampleRate);

        const Buffer stereo = noise (2, 3000, 1), mono = noise (1, 3500, 2), shortOne = noise (1, 100, 3),
                     three = noise (3, 2200, 4), empty (2, 0);
        Buffer inPlace = noise (1, 2900, 5);
        const Buffer inPlaceInput = inPlace;
        const auto cutoff = curve (3200);

        Buffer stereoOut, monoOut, shortOut, threeOut, emptyOut (1, 7);
        extractor.repeatTrackingLowPass ({ &stereo, &mono, &shortOne, &three, &empty, &inPlace },
                                        { &stereoOut, &monoOut, &shortOut, &threeOut, &emptyOut, &inPlace }, cutoff);

        const std::pair<const Buffer*, const Buffer*> results[] = { { &stereo, &stereoOut }, { &mono, &monoOut },
                                                                    { &shortOne, &shortOut }, { &three, &threeOut },
                                                                    { &inPlaceInput, &inPlace } };

        for (const auto& [input, output] : results)
        {
            Buffer expected;
            reference::repeatTrackingLowPass (sampleRate, *input, expected, cutoff);
            EXPECT_TRUE (sameBits (*output, expected)) << input->getNumChannels() << " x " << input->getNumSamples() << " at " << sampleRate;
        }

        EXPECT_EQ (emptyOut.getNumChannels(), 2);
        EXPECT_EQ (emptyOut.getNumSamples(), 0);
    }
}

TEST (TrackingFiltersSideBySide, OneOutputPerInput)
{
    Extractor extractor;
    const Buffer input = noise (1, 10, 1);
    EXPECT_THROW (extractor.repeatTrackingLowPass ({ &input }, {}, curve (10)), std::invalid_argument);
}
