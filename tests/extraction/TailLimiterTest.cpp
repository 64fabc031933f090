/*
 * Checks that a TailLimiter built once for a region and selection start reproduces, bit for bit,
 * what limitTail and then snapToZeroCrossing give on a fresh copy. The cases cover both rates,
 * many crossfade starts and search positions, and selections limited from crossfades relative to
 * the snapped end. A second test checks that its forward and backward filter passes equal a JUCE
 * IIRFilter run, reversed, reset, run again and reversed back. A synthetic kick supplies a
 * decaying pitched signal with a little noise.
 */
#include "extraction/BufferOperations.h"
#include "extraction/TailLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// A mono sine gliding from 145 Hz down toward 45 Hz with an 80 ms time constant. Its amplitude of
// 0.8 decays with a 300 ms time constant, and noise of plus or minus 0.005 is added. Phase is
// accumulated per sample so the glide has no jumps.
juce::AudioBuffer<float> kickLike (int numSamples, double sampleRate, juce::uint32 seed)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    juce::Random random (seed);
    double phase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        phase += 2.0 * juce::MathConstants<double>::pi * (45.0 + 100.0 * std::exp (-t / 0.08)) / sampleRate;
        buffer.setSample (0, i, static_cast<float> (0.8 * std::exp (-t / 0.3) * std::sin (phase) + 0.01 * (random.nextDouble() - 0.5)));
    }

    return buffer;
}

bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // After matching the channel and sample counts, only channel 0 is compared, which covers the
    // mono buffers used here.
    return a.getNumChannels() == b.getNumChannels() && a.getNumSamples() == b.getNumSamples()
           && std::memcmp (a.getReadPointer (0), b.getReadPointer (0), sizeof (float) * static_cast<size_t> (a.getNumSamples())) == 0;
}
}

// The end found on the limited region and the limited selection are those of limitTail and
// snapToZeroCrossing: crossfades that start before, inside and past the region (and on its
// last samples), every search position, selections from the region's start and from inside it.
TEST (TailLimiter, MatchesLimitTailAndTheSnap)
{
    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        // 0.6 s of audio: 26460 samples at 44.1 kHz, with a 20 ms crossfade of 882 samples.
        const int n = static_cast<int> (0.6 * sampleRate);
        const auto region = kickLike (n, sampleRate, static_cast<juce::uint32> (sampleRate));
        const int xfLength = static_cast<int> (0.02 * sampleRate);

        for (const int selectionStart : { 0, static_cast<int> (0.05 * sampleRate) })
        {
            // Crossfade starts that are negative, at zero, 90 ms after the selection, near the
            // end, exactly at n and past it.
            for (const int crossfadeStart : { -5, 0, selectionStart + static_cast<int> (0.09 * sampleRate), n - 300, n - 2, n - 1, n, n + 7 })
            {
                for (const int position : { 0, n / 3, n - xfLength / 2, n - 1 })
                {
                    SCOPED_TRACE (juce::String (sampleRate) + " Hz, selection " + juce::String (selectionStart) + ", crossfade "
                                  + juce::String (crossfadeStart) + ", position " + juce::String (position));

                    // Built anew for each case from the untouched region, while limitTail works on
                    // a copy, so the region stays the same for later cases.
                    TailLimiter limiter (region, sampleRate, selectionStart);
                    juce::AudioBuffer<float> limited (region);
                    limitTail (limited, sampleRate, crossfadeStart, xfLength);
                    const int endSnap = limiter.snapEnd (crossfadeStart, xfLength, position);
                    ASSERT_EQ (endSnap, snapToZeroCrossing (limited, position));

                    // The selection up to that end, limited from a crossfade relative to it.
                    for (const int selectionCrossfade : { -3, 100, static_cast<int> (0.1 * sampleRate), endSnap - selectionStart })
                    {
                        // Clamps the end to n and the length to at least zero: an endSnap past n
                        // is cut to n, and a selection start past the end gives an empty buffer.
                        const int length = std::max (0, std::min (endSnap, n) - selectionStart);
                        juce::AudioBuffer<float> expected (1, length), actual (1, length);

                        for (auto* selection : { &expected, &actual })
                            selection->copyFrom (0, 0, region, 0, selectionStart, length);

                        // The last crossfade, endSnap - selectionStart, starts exactly at the
                        // selection's end or past its clamped length.
                        limitTail (expected, sampleRate, selectionCrossfade, xfLength);
                        limiter.limitSelection (actual, selectionCrossfade, xfLength);
                        ASSERT_TRUE (sameBits (actual, expected)) << "selection crossfade " << selectionCrossfade;
                    }
                }
            }
        }
    }
}

TEST (TailLimiter, PassesAreThoseOfTheJuceFilter)
{
    const auto region = kickLike (5000, 48000.0, 2);

    // A 15 Hz high-pass and an 80 Hz low-pass, both with Q 0.8.
    for (const auto& coefficients : { juce::IIRCoefficients::makeHighPass (48000.0, 15.0, 0.8),
                                      juce::IIRCoefficients::makeLowPass (48000.0, 80.0, 0.8) })
    {
        juce::AudioBuffer<float> ours (region), theirs (region);
        TailLimiter::filterForwards (ours.getWritePointer (0), 5000, coefficients);
        TailLimiter::filterBackwards (ours.getWritePointer (0), 5000, coefficients);

        juce::IIRFilter filter;
        filter.setCoefficients (coefficients);
        filter.processSamples (theirs.getWritePointer (0), 5000);
        // Reversing, resetting, filtering again and reversing back gives a forward-backward pass.
        // The reset makes the second pass start from zero state, which filterBackwards has to
        // match bit for bit.
        theirs.reverse (0, 5000);
        filter.reset();
        filter.processSamples (theirs.getWritePointer (0), 5000);
        theirs.reverse (0, 5000);

        EXPECT_TRUE (sameBits (ours, theirs));
    }
}
