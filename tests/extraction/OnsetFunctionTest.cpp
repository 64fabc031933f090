/*
 * Tests the onset detection stage. firstDifference replaces each sample by its difference from the
 * previous one per channel. computeOnsetFunction turns a multi-channel buffer into a per-sample
 * function of the same shape. Its spectral parts are also tested directly: spectralFrameLayout
 * chooses the frames, analyseSpectralFrames fills a Spectrogram, and spectralFlux gives one value
 * per frame. The expected hop sizes per sample rate come from the tests' own comments.
 */
#include "extraction/OnsetFunction.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Buffer = juce::AudioBuffer<float>;

// Copies one channel into a vector, so whole channels can be compared with EXPECT_EQ.
std::vector<float> channelOf (const Buffer& buffer, int channel)
{
    return { buffer.getReadPointer (channel), buffer.getReadPointer (channel) + buffer.getNumSamples() };
}

// Samples before burstStart are 0, and the rest are noise in [-0.5, 0.5); the seed makes each call
// repeatable.
Buffer burstAfterSilence (int numChannels, int numSamples, int burstStart, int seed)
{
    juce::Random random (seed);
    Buffer buffer (numChannels, numSamples);
    buffer.clear();

    for (int c = 0; c < numChannels; ++c)
        for (int i = burstStart; i < numSamples; ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);

    return buffer;
}
}

TEST (OnsetFunction, FirstDifference)
{
    // Worked case: {1, 3, 2} gives 0, then 3 - 1 = 2, then 2 - 3 = -1; the first value is always
    // 0.
    const struct { std::vector<float> input, expected; } cases[] = {
        { { 1, 3, 2 }, { 0, 2, -1 } },
        { { 5 }, { 0 } },
        { { -1, -1, 0.5f, 0.25f }, { 0, 0, 1.5f, -0.25f } },
    };

    for (const auto& c : cases)
    {
        // Channel 1 holds the negated input, so its differences must come out negated, which shows
        // that channels are handled apart.
        Buffer input (2, static_cast<int> (c.input.size()));

        for (size_t i = 0; i < c.input.size(); ++i)
        {
            input.setSample (0, static_cast<int> (i), c.input[i]);
            input.setSample (1, static_cast<int> (i), -c.input[i]);
        }

        // The output starts with one channel of 99 samples; firstDifference must give it the
        // input's two channels and length.
        Buffer output (1, 99);
        firstDifference (input, output);
        ASSERT_EQ (output.getNumChannels(), 2);
        EXPECT_EQ (channelOf (output, 0), c.expected);

        // In place gives the same.
        firstDifference (input, input);
        // Matching in place means each difference is taken from the previous input value, not from
        // the difference already written there.
        EXPECT_EQ (channelOf (input, 0), c.expected);

        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (input.getSample (1, static_cast<int> (i)), i == 0 ? 0.0f : -c.expected[i]);
    }

    // A default-constructed buffer has no channels, and the output is shrunk to 0 by 0.
    Buffer empty, output (2, 5);
    firstDifference (empty, output);
    EXPECT_EQ (output.getNumChannels(), 0);
    EXPECT_EQ (output.getNumSamples(), 0);
}

TEST (OnsetFunction, SilenceGivesZero)
{
    // Silence gives a function of 0 with the input's shape; getMagnitude returns the largest
    // absolute value.
    Buffer silent (2, 4800);
    silent.clear();
    Buffer output;
    computeOnsetFunction (silent, 48000, output);

    ASSERT_EQ (output.getNumChannels(), 2);
    ASSERT_EQ (output.getNumSamples(), 4800);
    EXPECT_EQ (output.getMagnitude (0, 4800), 0.0f);
}

TEST (OnsetFunction, InputShorterThanOneHopGivesZeros)
{
    // At 48 kHz the hop is 64 samples.
    for (const auto length : { 1, 10, 63 })
    {
        auto input = burstAfterSilence (2, length, 0, length);
        // The one-channel, three-sample output must be reshaped to two channels of the input
        // length, all 0.
        Buffer output (1, 3);
        computeOnsetFunction (input, 48000, output);

        ASSERT_EQ (output.getNumChannels(), 2);
        ASSERT_EQ (output.getNumSamples(), length);
        EXPECT_EQ (output.getMagnitude (0, length), 0.0f) << length;
    }

    // Two channels of zero length keep their two channels, whereas an empty firstDifference input
    // has none.
    Buffer empty (2, 0), output;
    computeOnsetFunction (empty, 48000, output);
    EXPECT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (output.getNumSamples(), 0);
}

TEST (OnsetFunction, OneFrameGivesItsEnergyEverywhere)
{
    // 64 to 127 samples at 48 kHz: a single frame, so the function is constant and equals
    // the sum of the squared values of that frame.
    for (const auto length : { 64, 100, 127 })
    {
        const auto input = burstAfterSilence (1, length, 0, length);
        Buffer output;
        computeOnsetFunction (input, 48000, output);

        Spectrogram spectrogram;
        // The single frame is analysed directly, and its squared values are summed in double; the
        // onset function must equal that sum once rounded to float at every sample.
        analyseSpectralFrames (input.getReadPointer (0), length, spectralFrameLayout (48000, 128), spectrogram);
        ASSERT_EQ (spectrogram.numFrames, 1);

        double energy = 0.0;

        for (int bin = 0; bin < spectrogram.numBins; ++bin)
            energy += static_cast<double> (spectrogram.values[static_cast<size_t> (bin)]) * spectrogram.values[static_cast<size_t> (bin)];

        // A nonzero energy ensures the equality checks cannot pass on zeros alone.
        ASSERT_GT (energy, 0.0);

        for (int j = 0; j < length; ++j)
            ASSERT_EQ (output.getSample (0, j), static_cast<float> (energy)) << "length " << length << " sample " << j;
    }
}

TEST (OnsetFunction, ConstantInputFluxComesFromTheEdgesOnly)
{
    // Frame 0 carries the full energy, frame 1 differs because frame 0's first half is
    // unwindowed, inner frames are identical, and the frames reaching past the end differ.
    const std::vector<float> ones (640, 0.5f);
    Spectrogram spectrogram;
    // At a hop of 64 samples, 640 samples give 10 frames, hence 10 flux values.
    analyseSpectralFrames (ones.data(), 640, spectralFrameLayout (48000, 128), spectrogram);
    const auto flux = spectralFlux (spectrogram);

    ASSERT_EQ (flux.size(), 10u);
    EXPECT_GT (flux[0], 0.0);
    EXPECT_GT (flux[1], 0.0);

    for (size_t k = 2; k < 9; ++k)
        EXPECT_EQ (flux[k], 0.0) << "frame " << k;

    EXPECT_GT (flux[9], 0.0);
}

// Frames are rows of two bins: {1, 2}, {3, 0}, {1, 2}. The flux is 1 + 4 = 5 against silence, then
// (3 - 1)² + (0 - 2)² = 8 and 8 again. So the differences are squared, a fall counts as much as a
// rise, and the differing phases change nothing.
TEST (OnsetFunction, FluxCountsFallsLikeRises)
{
    Spectrogram spectrogram;
    spectrogram.numFrames = 3;
    spectrogram.numBins = 2;
    spectrogram.values = { 1, 2, 3, 0, 1, 2 };
    spectrogram.phases = { 0, 9, 0, -9, 0, 3 };

    EXPECT_EQ (spectralFlux (spectrogram), (std::vector<double> { 5, 8, 8 }));
}

TEST (OnsetFunction, RisesAfterABurstDelayedByOneHop)
{
    // Silence, then noise from sample 3000 on, at 44.1 kHz (d = 128, hop 64).
    const auto input = burstAfterSilence (2, 6000, 3000, 11);
    Buffer output;
    // At 44.1 kHz the hop is 64 samples, as the test's comment says.
    computeOnsetFunction (input, 44100, output);

    // Far from the burst the function is exactly 0.
    for (int j = 0; j < 2800; ++j)
        ASSERT_EQ (output.getSample (0, j), 0.0f) << j;

    // It peaks within a few hops after the burst starts (one hop of delay included).
    int peakIndex = 0;

    // Strict comparison keeps the first of several equal maxima.
    for (int j = 0; j < 6000; ++j)
        if (output.getSample (0, j) > output.getSample (0, peakIndex))
            peakIndex = j;

    EXPECT_GE (peakIndex, 3000);
    // The peak must lie between sample 3000 and sample 3192, which is three hops later.
    EXPECT_LE (peakIndex, 3000 + 3 * 64);
}

TEST (OnsetFunction, FirstHopPlusOneValuesAreEqualAndChannelsAreIndependent)
{
    // Clearing channel 1 leaves it silent, so any nonzero value there would have to come from
    // channel 0.
    auto input = burstAfterSilence (2, 2000, 0, 5);
    input.clear (1, 0, 2000);
    Buffer output;
    computeOnsetFunction (input, 96000, output); // d = 256, hop 128

    // At 96 kHz the hop is 128 samples, so samples 0 to 128 must hold the same value.
    for (int j = 1; j <= 128; ++j)
        ASSERT_EQ (output.getSample (0, j), output.getSample (0, 0)) << j;

    EXPECT_NE (output.getSample (0, 129), output.getSample (0, 0));
    EXPECT_GT (output.getMagnitude (0, 0, 2000), 0.0f);
    EXPECT_EQ (output.getMagnitude (1, 0, 2000), 0.0f);
}
