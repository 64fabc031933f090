/*
 * Tests resampleBuffer, which converts an AudioBuffer in place from one sample rate to another. It
 * checks the truncated output length and that equal rates leave the buffer untouched. It checks
 * that a sine keeps its level and timing, that a click keeps its scaled position, and that every
 * channel is converted. It also checks silent and empty buffers, rejection above the new Nyquist
 * frequency, and that invalid rates throw.
 */
#include "extraction/Resampling.h"
#include "support/BufferChecks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// The phase is computed in double for each sample and only the result is rounded to float.
juce::AudioBuffer<float> sine (int numChannels, int numSamples, double frequency, double sampleRate, double amplitude)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * i / sampleRate)));
    return buffer;
}

// Returns the index of the largest absolute value, the first one on ties, and 0 for a single or
// empty sample.
int peakIndex (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

using testing_support::isSilent;
}

// Worked lengths: 1000 × 48000 / 44100 = 1088.4, which truncates to 1088; 1000 × 44100 / 48000 =
// 918.75, which truncates to 918; 3 × 8000 / 48000 = 0.5, which truncates to 0.
TEST (ResampleBuffer, OutputLengthIsTruncated)
{
    const struct { int length; double from, to; int expected; } cases[] = {
        { 44100, 44100.0, 48000.0, 48000 }, { 1000, 44100.0, 48000.0, 1088 }, { 1000, 48000.0, 44100.0, 918 },
        { 66150, 44100.0, 96000.0, 144000 }, { 7938, 44100.0, 48000.0, 8640 }, { 3, 48000.0, 8000.0, 0 },
        { 1, 44100.0, 192000.0, 4 },
    };

    for (const auto& c : cases)
    {
        auto buffer = sine (2, c.length, 440.0, c.from, 0.5);
        resampleBuffer (buffer, c.from, c.to);
        EXPECT_EQ (buffer.getNumChannels(), 2);
        EXPECT_EQ (buffer.getNumSamples(), c.expected) << c.length << " at " << c.from << " to " << c.to;
    }
}

TEST (ResampleBuffer, EqualRatesChangeNothing)
{
    auto buffer = sine (2, 777, 1234.0, 44100.0, 0.7);
    const auto original = buffer;
    resampleBuffer (buffer, 44100.0, 44100.0);

    ASSERT_EQ (buffer.getNumChannels(), 2);
    ASSERT_EQ (buffer.getNumSamples(), 777);
    // Equal rates must keep every sample's exact value.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 777; ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
}

TEST (ResampleBuffer, KeepsLevelAndTimingOfASine)
{
    // The resampled sine is the same sine sampled at the new rate: no gain, no shift.
    const struct { double from, to; } cases[] = { { 44100.0, 48000.0 }, { 48000.0, 44100.0 }, { 96000.0, 44100.0 }, { 44100.0, 88200.0 } };

    for (const auto& c : cases)
    {
        // The buffer is one second long, since its length is the source rate.
        auto buffer = sine (1, static_cast<int> (c.from), 1000.0, c.from, 0.5);
        resampleBuffer (buffer, c.from, c.to);
        const int n = buffer.getNumSamples();

        double worst = 0.0;
        // A tenth of the output is skipped at each end, and the rest is compared with the ideal
        // sine sampled at the new rate.
        for (int i = n / 10; i < n - n / 10; ++i)
            worst = std::max (worst, std::abs (buffer.getSample (0, i) - 0.5 * std::sin (2.0 * pi * 1000.0 * i / c.to)));

        EXPECT_LT (worst, 1e-4) << c.from << " to " << c.to;
    }
}

TEST (ResampleBuffer, ClickLandsAtItsScaledPositionEvenNearTheEnd)
{
    const struct { double from, to; int length, click; } cases[] = {
        { 44100.0, 48000.0, 66150, 4410 }, { 48000.0, 44100.0, 72000, 4800 }, { 44100.0, 48000.0, 66150, 33333 },
        { 96000.0, 44100.0, 144000, 100001 }, { 44100.0, 96000.0, 1000, 990 }, // the tail is flushed, not cut
        { 48000.0, 44100.0, 1000, 985 },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> buffer (2, c.length);
        buffer.clear();
        buffer.setSample (0, c.click, 1.0f);
        buffer.setSample (1, c.click, -0.5f);
        resampleBuffer (buffer, c.from, c.to);

        // Worked case: a click at 4410 going from 44.1 kHz to 48 kHz must land at 4410 × 48000 /
        // 44100 = 4800.
        const double expected = c.click * c.to / c.from;
        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_LE (std::abs (peakIndex (buffer, channel) - expected), 1.0) << c.click << " from " << c.from << " to " << c.to;
            // The peak must keep more than a quarter of the click's size: 0.25 on channel 0 and
            // 0.125 for the -0.5 click on channel 1.
            EXPECT_GT (std::abs (buffer.getSample (channel, peakIndex (buffer, channel))), 0.25f * (channel == 0 ? 1.0f : 0.5f));
        }

        // The signs must survive too: the positive click stays positive and the negative one stays
        // negative.
        EXPECT_GT (buffer.getSample (0, peakIndex (buffer, 0)), 0.0f);
        EXPECT_LT (buffer.getSample (1, peakIndex (buffer, 1)), 0.0f);
    }
}

TEST (ResampleBuffer, EveryChannelOfAWiderBufferIsResampled)
{
    juce::AudioBuffer<float> buffer (3, 4410);
    buffer.clear();
    buffer.setSample (0, 1000, 1.0f);
    buffer.setSample (1, 2000, 1.0f);
    buffer.setSample (2, 3000, 1.0f);
    // 4410 samples at 44.1 kHz become 4800; the click at 1000 is expected near 1000 × 48000 /
    // 44100 ≈ 1088.4.
    resampleBuffer (buffer, 44100.0, 48000.0);

    ASSERT_EQ (buffer.getNumChannels(), 3);
    ASSERT_EQ (buffer.getNumSamples(), 4800);
    EXPECT_NEAR (peakIndex (buffer, 0), 1088.4, 1.0);
    EXPECT_NEAR (peakIndex (buffer, 1), 2176.9, 1.0);
    EXPECT_NEAR (peakIndex (buffer, 2), 3265.3, 1.0);
}

TEST (ResampleBuffer, SilenceAndEmptyBuffers)
{
    juce::AudioBuffer<float> silent (2, 5000);
    silent.clear();
    resampleBuffer (silent, 48000.0, 44100.0);
    EXPECT_EQ (silent.getNumChannels(), 2);
    // 5000 × 44100 / 48000 = 4593.75, which truncates to 4593.
    EXPECT_EQ (silent.getNumSamples(), 4593);
    EXPECT_TRUE (isSilent (silent));

    juce::AudioBuffer<float> empty (2, 0);
    resampleBuffer (empty, 44100.0, 48000.0);
    EXPECT_EQ (empty.getNumChannels(), 2);
    EXPECT_EQ (empty.getNumSamples(), 0);

    juce::AudioBuffer<float> tiny (1, 3);
    tiny.clear();
    tiny.setSample (0, 1, 1.0f);
    // Three samples at one sixth of the rate give 0.5, so the buffer keeps its channel but loses
    // every sample.
    resampleBuffer (tiny, 48000.0, 8000.0);
    EXPECT_EQ (tiny.getNumChannels(), 1);
    EXPECT_EQ (tiny.getNumSamples(), 0);
}

TEST (ResampleBuffer, StopBandRejectsWhatTheNewRateCannotHold)
{
    // 23 kHz lies above the Nyquist frequency of 44.1 kHz: it must not fold back.
    auto buffer = sine (1, 48000, 23000.0, 48000.0, 1.0);
    resampleBuffer (buffer, 48000.0, 44100.0);

    // What is left of it would fold back to 44100 - 23000 = 21100 Hz. Its amplitude, measured
    // by a Hann-windowed projection (the single-precision samples' own noise spreads over
    // every frequency and drops out), must be at least 180 dB down.
    const auto amplitudeAt = [] (const juce::AudioBuffer<float>& b, double frequency, double rate, int from, int to)
    {
        double re = 0.0, im = 0.0, weights = 0.0;
        for (int i = from; i < to; ++i)
        {
            // A Hann weight over the measured range, so the projection picks out the one
            // frequency.
            const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (i - from) / (to - from - 1));
            re += w * b.getSample (0, i) * std::cos (2.0 * pi * frequency * i / rate);
            im += w * b.getSample (0, i) * std::sin (2.0 * pi * frequency * i / rate);
            weights += w;
        }
        // The weighted projection of a sine of amplitude A has a magnitude of about A/2 times the
        // weight sum, so doubling and dividing by that sum gives A.
        return 2.0 * std::sqrt (re * re + im * im) / weights;
    };

    // 4410 samples, 0.1 s at the new rate, are left out at each end; 1e-9 is 180 dB below the
    // input amplitude of 1.
    EXPECT_LT (amplitudeAt (buffer, 21100.0, 44100.0, 4410, buffer.getNumSamples() - 4410), 1e-9);

    // 21 kHz lies inside the kept band at both rates.
    auto inBand = sine (1, 48000, 21000.0, 48000.0, 1.0);
    resampleBuffer (inBand, 48000.0, 44100.0);
    // In-band content must keep its amplitude of 1 to within 1%.
    EXPECT_NEAR (amplitudeAt (inBand, 21000.0, 44100.0, 4410, inBand.getNumSamples() - 4410), 1.0, 0.01);
}

TEST (ResampleBuffer, InvalidRatesThrowAndLeaveTheBuffer)
{
    // A zero, a negative, a NaN and an infinite rate must each throw std::invalid_argument.
    for (const auto& rates : { std::pair<double, double> { 0.0, 48000.0 }, { 44100.0, -1.0 },
                              { std::numeric_limits<double>::quiet_NaN(), 48000.0 },
                              { 44100.0, std::numeric_limits<double>::infinity() } })
    {
        auto buffer = sine (1, 100, 440.0, 44100.0, 0.5);
        EXPECT_THROW (resampleBuffer (buffer, rates.first, rates.second), std::invalid_argument);
        // After the throw the buffer still has its 100 samples.
        EXPECT_EQ (buffer.getNumSamples(), 100);
    }
}
