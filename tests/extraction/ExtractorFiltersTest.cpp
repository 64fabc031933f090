/*
 * Checks the extractor's tracking filters, whose cutoff or centre follows a per-sample curve, and
 * its peak levelling. The first test compares the low-pass, band-pass and repeated low-pass bit
 * for bit against reference versions across several rates, channel counts and curves. The rest
 * check output shape, zero phase, pass and stop behaviour, the frequency ceiling, short and empty
 * curves, and that levelling brings peaks to about 1. A fixture holds one Extractor, whose file
 * rate each test sets before filtering.
 */
#include "extraction/BufferOperations.h"
#include "extraction/Extractor.h"
#include "reference/ReferenceTrackingFilters.h"
#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <stdexcept>

namespace
{
using Buffer = juce::AudioBuffer<float>;

// Values are uniform in [-level, level) on each channel. The seed makes every buffer repeatable,
// so the fast and reference filters see the same input.
Buffer makeNoise (int numChannels, int numSamples, int seed, float level = 0.8f)
{
    juce::Random random (seed);
    Buffer buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));

    return buffer;
}

// Every channel gets the same sine, starting at phase 0.
Buffer makeSine (double frequency, double amplitude, double sampleRate, int numSamples, int numChannels = 1)
{
    Buffer buffer (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate)));

    return buffer;
}

// Falls from 10 kHz to 50 Hz over half a second after a short hold, as the extraction's curve does.
std::vector<double> fallingCurve (double sampleRate, int numSamples)
{
    std::vector<double> curve (static_cast<size_t> (numSamples));

    for (int i = 0; i < numSamples; ++i)
    {
        // At 44.1 kHz, t stays 0 until sample 441 and reaches 1 at sample 22491. Halfway, at t =
        // 0.5, the value is 10000 * sqrt(0.005), about 707 Hz.
        const auto t = std::clamp ((i - 0.01 * sampleRate) / (0.5 * sampleRate), 0.0, 1.0);
        curve[static_cast<size_t> (i)] = 10000.0 * std::pow (50.0 / 10000.0, t);
    }

    return curve;
}

// Jumps between 20 Hz and well above the ceiling every few samples.
std::vector<double> jumpingCurve (double sampleRate, int numSamples, int seed)
{
    juce::Random random (seed);
    std::vector<double> curve (static_cast<size_t> (numSamples));
    double value = 1000.0;

    for (int i = 0; i < numSamples; ++i)
    {
        // Every 37 samples a new value is drawn in [20, 20 + 0.6 * sampleRate) Hz, so many values
        // lie above Nyquist.
        if (i % 37 == 0)
            value = 20.0 + random.nextDouble() * 0.6 * sampleRate;

        curve[static_cast<size_t> (i)] = value;
    }

    return curve;
}

std::vector<double> constantCurve (double value, int numSamples)
{
    return std::vector<double> (static_cast<size_t> (numSamples), value);
}

::testing::AssertionResult identical (const Buffer& actual, const Buffer& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return ::testing::AssertionFailure() << "shape " << actual.getNumChannels() << "x" << actual.getNumSamples()
                                             << " instead of " << expected.getNumChannels() << "x" << expected.getNumSamples();

    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (std::memcmp (actual.getReadPointer (c) + i, expected.getReadPointer (c) + i, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << actual.getSample (c, i)
                                                     << " instead of " << expected.getSample (c, i);

    return ::testing::AssertionSuccess();
}

double rms (const Buffer& buffer, int channel, int from, int to)
{
    double sum = 0.0;

    for (int i = from; i < to; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);

    // Root mean square over [from, to). Callers pick windows away from the buffer edges and from
    // jumps in the curve.
    return std::sqrt (sum / (to - from));
}

class TrackingFilters : public ::testing::Test
{
protected:
    // The filters take their rate from the extractor, so each test sets it before filtering; the
    // same instance is returned every time.
    Extractor& extractorAt (double sampleRate)
    {
        extractor.setFileSampleRate (sampleRate);
        return extractor;
    }

    // One extractor is shared by every filter call in a test.
    Extractor extractor;
};
}

TEST_F (TrackingFilters, MatchTheReferenceFilterSampleForSample)
{
    struct Case
    {
        double sampleRate;
        int numChannels;
        int numSamples;
        const char* curveName;
        std::function<std::vector<double> (double, int)> makeCurve;
    };

    // The cases span one to three channels and rates from 22.05 to 192 kHz. They include a curve
    // above the ceiling, a four-value curve for thousands of samples, and a one-sample input.
    const Case cases[] = {
        { 44100.0, 1, 20000, "falling", fallingCurve },
        { 48000.0, 2, 30000, "falling", fallingCurve },
        { 96000.0, 3, 12000, "falling", fallingCurve },
        { 48000.0, 2, 5000, "jumping", [] (double sr, int n) { return jumpingCurve (sr, n, 3); } },
        { 22050.0, 1, 4000, "jumping", [] (double sr, int n) { return jumpingCurve (sr, n, 4); } },
        { 44100.0, 2, 6000, "short", [] (double, int) { return std::vector<double> { 8000.0, 4000.0, 2000.0, 300.0 }; } },
        { 192000.0, 1, 3000, "above the ceiling", [] (double sr, int n) { return constantCurve (sr, n); } },
        { 48000.0, 2, 1, "one sample", [] (double, int) { return std::vector<double> { 500.0 }; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.curveName) + " curve at " + std::to_string (c.sampleRate) + " Hz, "
                      + std::to_string (c.numChannels) + " channels");

        auto& engine = extractorAt (c.sampleRate);
        // The seed mixes rate and channel count, e.g. 48000 + 2 = 48002, so the cases get
        // different noise.
        const auto input = makeNoise (c.numChannels, c.numSamples, static_cast<int> (c.sampleRate) + c.numChannels);
        const auto curve = c.makeCurve (c.sampleRate, c.numSamples);

        // fast and slow are reused by every filter, so each call must reshape and overwrite them.
        Buffer fast, slow;

        engine.trackingLowPass (input, fast, curve);
        reference::trackingLowPass (c.sampleRate, input, slow, curve);
        EXPECT_TRUE (identical (fast, slow)) << "low-pass";

        engine.trackingBandPass (input, fast, curve);
        reference::trackingBandPass (c.sampleRate, input, slow, curve);
        EXPECT_TRUE (identical (fast, slow)) << "band-pass";

        engine.repeatTrackingLowPass (input, fast, curve);
        reference::repeatTrackingLowPass (c.sampleRate, input, slow, curve);
        EXPECT_TRUE (identical (fast, slow)) << "repeated low-pass";

        // In place, as the repeated passes run.
        auto inPlace = input;
        // The reference still filters the untouched input, so any read-after-write inside the fast
        // in-place path shows up as a mismatch.
        engine.trackingLowPass (inPlace, inPlace, curve);
        reference::trackingLowPass (c.sampleRate, input, slow, curve);
        EXPECT_TRUE (identical (inPlace, slow)) << "low-pass in place";
    }
}

TEST_F (TrackingFilters, OutputTakesTheInputsShape)
{
    auto& engine = extractorAt (44100.0);
    const auto input = makeNoise (2, 300, 1);
    const auto curve = constantCurve (1000.0, 300);

    for (const auto filter : { &Extractor::trackingLowPass, &Extractor::trackingBandPass, &Extractor::repeatTrackingLowPass })
    {
        // Deliberately the wrong shape; each filter must resize it to the input's 2 x 300.
        Buffer output (5, 17);
        (engine.*filter) (input, output, curve);
        EXPECT_EQ (output.getNumChannels(), 2);
        EXPECT_EQ (output.getNumSamples(), 300);
    }
}

TEST_F (TrackingFilters, AreZeroPhase)
{
    // A filtered impulse is symmetric about the impulse.
    auto& engine = extractorAt (48000.0);
    // 4001 samples with the impulse at 2000 leave 2000 samples on each side.
    Buffer impulse (1, 4001);
    impulse.clear();
    impulse.setSample (0, 2000, 1.0f);

    for (const auto bandPass : { false, true })
    {
        Buffer output;

        if (bandPass)
            engine.trackingBandPass (impulse, output, constantCurve (400.0, 4001));
        else
            engine.trackingLowPass (impulse, output, constantCurve (400.0, 4001));

        const auto peak = output.getMagnitude (0, 0, 4001);
        ASSERT_GT (peak, 0.0f);

        // The samples k before and after the impulse must agree to within 1e-5 of the peak, for
        // every k up to the buffer's edge.
        for (int k = 1; k < 2000; ++k)
            ASSERT_NEAR (output.getSample (0, 2000 - k), output.getSample (0, 2000 + k), 1e-5f * peak)
                << (bandPass ? "band-pass" : "low-pass") << " at offset " << k;
    }
}

TEST_F (TrackingFilters, LowPassPassesLowAndAttenuatesHighFrequencies)
{
    const auto sampleRate = 48000.0;
    auto& engine = extractorAt (sampleRate);
    const auto curve = constantCurve (200.0, 48000); // cutoff 400 Hz

    Buffer output;
    engine.trackingLowPass (makeSine (50.0, 0.5, sampleRate, 48000), output, curve);
    // 0.5 / sqrt(2), about 0.354, is the RMS of the unfiltered sine. Only the middle half is
    // measured, away from the edges.
    EXPECT_NEAR (rms (output, 0, 12000, 36000), 0.5 / std::sqrt (2.0), 0.02);

    engine.trackingLowPass (makeSine (5000.0, 0.5, sampleRate, 48000), output, curve);
    EXPECT_LT (rms (output, 0, 12000, 36000), 0.001);
}

TEST_F (TrackingFilters, LowPassFollowsItsCurve)
{
    // A 1 kHz sine passes while the cutoff is high and is removed once the curve has fallen.
    const auto sampleRate = 44100.0;
    auto& engine = extractorAt (sampleRate);
    std::vector<double> curve (44100, 8000.0);
    // The second half drops to 40, so the 1 kHz tone should vanish there. The windows start about
    // 5000 samples past each edge of the buffer or of the switch.
    std::fill (curve.begin() + 22050, curve.end(), 40.0);

    Buffer output;
    engine.trackingLowPass (makeSine (1000.0, 0.5, sampleRate, 44100), output, curve);
    // 0.33 against the unfiltered 0.354 allows a little loss while the cutoff is high.
    EXPECT_GT (rms (output, 0, 5000, 17000), 0.33);
    EXPECT_LT (rms (output, 0, 27000, 40000), 0.001);
}

TEST_F (TrackingFilters, BandPassHasUnitGainAtItsCentre)
{
    // The band-pass peaks at 1/sqrt(2) per pass; two passes and the gain of 2 give 1.
    const auto sampleRate = 48000.0;
    auto& engine = extractorAt (sampleRate);
    Buffer output;

    engine.trackingBandPass (makeSine (200.0, 0.5, sampleRate, 48000), output, constantCurve (200.0, 48000));
    // A 200 Hz sine at the 200 Hz centre must keep its RMS of about 0.354, to within 0.01.
    EXPECT_NEAR (rms (output, 0, 12000, 36000), 0.5 / std::sqrt (2.0), 0.01);

    engine.trackingBandPass (makeSine (4000.0, 0.5, sampleRate, 48000), output, constantCurve (200.0, 48000));
    // 4000 Hz is twenty times the centre, and less than 0.01 RMS may remain there.
    EXPECT_LT (rms (output, 0, 12000, 36000), 0.01);
}

TEST_F (TrackingFilters, CeilingHoldsAboveItsLimit)
{
    // 0.98 * sr / 2 for the band-pass curve, half that for the low-pass curve, which is doubled.
    const auto sampleRate = 44100.0;
    auto& engine = extractorAt (sampleRate);
    const auto input = makeNoise (2, 2000, 9);
    // At 44.1 kHz the ceiling is 21609 Hz, so the low-pass curve saturates at 10804.5. 0.25 * sr =
    // 11025 lies above that, while 0.24 * sr = 10584 lies below.
    const auto ceiling = sampleRate * 0.5 * 0.98;

    Buffer atCeiling, above;

    engine.trackingLowPass (input, atCeiling, constantCurve (ceiling / 2.0, 2000));

    for (const auto value : { 0.25 * sampleRate, 0.5 * sampleRate, 10.0 * sampleRate })
    {
        engine.trackingLowPass (input, above, constantCurve (value, 2000));
        EXPECT_TRUE (identical (above, atCeiling)) << "low-pass curve " << value;
    }

    engine.trackingBandPass (input, atCeiling, constantCurve (ceiling, 2000));

    // 0.495 * 44100 = 21829.5, just above the 21609 Hz band-pass ceiling.
    for (const auto value : { 0.495 * sampleRate, 10.0 * sampleRate })
    {
        engine.trackingBandPass (input, above, constantCurve (value, 2000));
        EXPECT_TRUE (identical (above, atCeiling)) << "band-pass curve " << value;
    }

    // Just below the low-pass ceiling the filter is still retuned.
    engine.trackingLowPass (input, above, constantCurve (0.24 * sampleRate, 2000));
    EXPECT_FALSE (identical (above, atCeiling));
}

TEST_F (TrackingFilters, ShortCurveHoldsItsLastValue)
{
    auto& engine = extractorAt (48000.0);
    const auto input = makeNoise (2, 3000, 5);
    const std::vector<double> shortCurve { 9000.0, 6000.0, 3000.0, 700.0 };
    auto heldCurve = constantCurve (700.0, 3000);
    // heldCurve spells out the short curve followed by its last value, 700, across all 3000
    // samples.
    std::copy (shortCurve.begin(), shortCurve.end(), heldCurve.begin());

    Buffer fromShort, fromHeld;

    engine.trackingLowPass (input, fromShort, shortCurve);
    engine.trackingLowPass (input, fromHeld, heldCurve);
    EXPECT_TRUE (identical (fromShort, fromHeld));

    engine.trackingBandPass (input, fromShort, shortCurve);
    engine.trackingBandPass (input, fromHeld, heldCurve);
    EXPECT_TRUE (identical (fromShort, fromHeld));

    // A longer curve's extra entries are never read.
    auto longCurve = heldCurve;
    // Entries from 3000 on are 12 Hz; reading any of them would change the output.
    longCurve.resize (10000, 12.0);
    engine.trackingLowPass (input, fromShort, longCurve);
    engine.trackingLowPass (input, fromHeld, heldCurve);
    EXPECT_TRUE (identical (fromShort, fromHeld));
}

TEST_F (TrackingFilters, EmptyCurveThrowsOutOfRange)
{
    auto& engine = extractorAt (44100.0);
    const auto input = makeNoise (2, 100, 2);
    Buffer output;

    // With samples to filter, an empty curve has no value to read or hold, so each filter throws
    // std::out_of_range.
    EXPECT_THROW (engine.trackingLowPass (input, output, {}), std::out_of_range);
    EXPECT_THROW (engine.trackingBandPass (input, output, {}), std::out_of_range);
    EXPECT_THROW (engine.repeatTrackingLowPass (input, output, {}), std::out_of_range);

    // Without samples there is nothing to read the curve for.
    const Buffer empty (2, 0);
    EXPECT_NO_THROW (engine.trackingLowPass (empty, output, {}));
    // Even with nothing to filter, the output takes the input's 2 x 0 shape.
    EXPECT_EQ (output.getNumChannels(), 2);
    EXPECT_EQ (output.getNumSamples(), 0);
    EXPECT_NO_THROW (engine.repeatTrackingLowPass (empty, output, {}));
}

TEST_F (TrackingFilters, RepeatedLowPassLevelsToAboutUnitPeak)
{
    // A loud low tone survives the filters and is levelled to about 0 dB.
    const auto sampleRate = 48000.0;
    auto& engine = extractorAt (sampleRate);
    // 76800 samples are 1.6 s at 48 kHz, far longer than the curve's 0.51 s fall, so most of the
    // tone meets the lowest cutoff.
    const auto input = makeSine (60.0, 0.9, sampleRate, 76800, 2);
    Buffer output;

    engine.repeatTrackingLowPass (input, output, fallingCurve (sampleRate, 76800));
    ASSERT_EQ (output.getNumChannels(), 2);
    EXPECT_LE (output.getMagnitude (0, 76800), 1.05f);
    EXPECT_GT (output.getMagnitude (0, 76800), 0.8f);
}

TEST_F (TrackingFilters, LevelPeaks)
{
    const auto sampleRate = 44100.0;
    auto& engine = extractorAt (sampleRate);

    // A sine of amplitude 2 comes down to about 1.
    auto loud = makeSine (100.0, 2.0, sampleRate, 44100, 2);
    engine.levelPeaks (loud);
    // Measured from 0.1 s to 0.8 s, keeping the buffer's ends out.
    EXPECT_NEAR (loud.getMagnitude (0, 4410, 35280), 1.0f, 0.02f);
    EXPECT_NEAR (loud.getMagnitude (1, 4410, 35280), 1.0f, 0.02f);

    // Peaks at most 1 keep every value.
    const auto quiet = makeNoise (2, 5000, 3, 1.0f);
    // Noise at level 1 never exceeds 1, so levelling must leave every bit in place.
    auto levelled = quiet;
    engine.levelPeaks (levelled);
    EXPECT_TRUE (identical (levelled, quiet));

    Buffer empty (2, 0);
    EXPECT_NO_THROW (engine.levelPeaks (empty));
}

TEST_F (TrackingFilters, LevelChannelTouchesOnlyItsChannelAtItsRate)
{
    auto buffer = makeSine (100.0, 2.0, 48000.0, 48000, 2);
    const auto original = buffer;

    // Static, so it takes the rate as an argument instead of the engine's file rate.
    Extractor::levelChannel (buffer, 1, 48000.0);
    for (int i = 0; i < 48000; ++i)
        ASSERT_EQ (buffer.getSample (0, i), original.getSample (0, i)) << i;

    // The window is 0.1 s to 0.8 s at 48 kHz.
    EXPECT_NEAR (buffer.getMagnitude (1, 4800, 38400), 1.0f, 0.02f);

    // The same as levelPeaks at that rate.
    auto viaEngine = original;
    extractorAt (48000.0).levelPeaks (viaEngine);
    auto viaChannels = original;
    Extractor::levelChannel (viaChannels, 0, 48000.0);
    Extractor::levelChannel (viaChannels, 1, 48000.0);
    // Levelling channels 0 and 1 one after another must give exactly what the engine gives for the
    // whole buffer.
    EXPECT_TRUE (identical (viaEngine, viaChannels));

    // Channels 2 and -1 fall outside the buffer's two channels and throw std::out_of_range.
    EXPECT_THROW (Extractor::levelChannel (buffer, 2, 48000.0), std::out_of_range);
    EXPECT_THROW (Extractor::levelChannel (buffer, -1, 48000.0), std::out_of_range);

    // Very low rates give a window shorter than four samples, and so a hop of 0: no hang.
    auto slow = makeSine (1.0, 2.0, 10.0, 40);
    EXPECT_NO_THROW (Extractor::levelChannel (slow, 0, 10.0));
}
