/*
 * Checks the resynthesis curve builders. Half-period lists become per-sample frequency curves,
 * either plain steps or smoothed at the boundaries. Amplitudes are measured per half-period, then
 * smoothed, attenuated and expanded into per-sample curves with a release fade. synthesizeSine
 * turns the frequency and amplitude curves into the tonal buffer. The Extractor methods read the
 * rate set through setFileSampleRate, so each such case builds its own ExtractorAt. stepCurve
 * gives half-period j the value j + 1, which makes each boundary a known jump to check transitions
 * against.
 */
#include "extraction/Extractor.h"
#include "extraction/ResynthesisCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// A per-sample step curve: value j + 1 repeated h[j] times.
std::vector<double> stepCurve (const std::vector<int>& halfPeriods)
{
    // { 10, 20 } gives ten 1s followed by twenty 2s; a length of 0 adds nothing.
    std::vector<double> curve;
    for (size_t j = 0; j < halfPeriods.size(); ++j)
        curve.insert (curve.end(), static_cast<size_t> (halfPeriods[j]), static_cast<double> (j + 1));
    return curve;
}

juce::AudioBuffer<float> channelOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, static_cast<int> (samples.size()));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, samples[static_cast<size_t> (i)]);
    return buffer;
}

juce::AudioBuffer<float> sineBuffer (int numSamples, double period, double amplitude, double phase = 0.0)
{
    juce::AudioBuffer<float> buffer (1, numSamples);
    // Sample i is amplitude × sin(2π i / period + phase), with the period given in samples.
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample (0, i, static_cast<float> (amplitude * std::sin (2.0 * pi * i / period + phase)));
    return buffer;
}

struct ExtractorAt
{
    // Sets the rate at construction, before any call whose result depends on it.
    explicit ExtractorAt (double sampleRate) { extractor.setFileSampleRate (sampleRate); }
    Extractor extractor;
};
}

//==============================================================================
TEST (HalfPeriodsToFrequency, EachHalfPeriodGivesItsFrequency)
{
    ExtractorAt at44 (44100.0);
    // A half-period of h samples gives rate / (2 h): ten samples give 44100 / 20 = 2205 Hz, twenty
    // give 44100 / 40 = 1102.5 Hz.
    const auto curve = at44.extractor.halfPeriodsToFrequency ({ 10, 20 });

    ASSERT_EQ (curve.size(), 30u);
    for (size_t i = 0; i < 10; ++i)
        EXPECT_DOUBLE_EQ (curve[i], 2205.0) << i;
    for (size_t i = 10; i < 30; ++i)
        EXPECT_DOUBLE_EQ (curve[i], 1102.5) << i;

    // Entries of 0 or less add no samples.
    EXPECT_EQ (at44.extractor.halfPeriodsToFrequency ({ 10, 0, -4, 20 }), curve);
    EXPECT_TRUE (at44.extractor.halfPeriodsToFrequency ({}).empty());

    ExtractorAt at48 (48000.0);
    // 48000 / (2 × 24) = 1000 Hz for every sample.
    EXPECT_EQ (at48.extractor.halfPeriodsToFrequency ({ 24 }), std::vector<double> (24, 1000.0));
}

//==============================================================================
TEST (CrossfadeAtBoundaries, RaisedCosineTransitionsWithCarriedSpans)
{
    // Boundary 10 with span 5 (samples 5 .. 14), boundary 30 with span 10 (20 .. 39);
    // the boundary at 50, before the last half-period, stays a step.
    const std::vector<int> halfPeriods { 10, 20, 20, 40 };
    // The step values are 1, 2, 3, 4 with boundaries at 10, 30 and 50; the fixed points below sit
    // at the edges of each transition and in the flat stretches.
    auto curve = stepCurve (halfPeriods);
    crossfadeAtBoundaries (halfPeriods, curve);

    const struct { size_t index; double value; } fixed[] = {
        { 0, 1.0 }, { 4, 1.0 }, { 5, 1.0 }, { 14, 2.0 }, { 15, 2.0 }, { 19, 2.0 },
        { 20, 2.0 }, { 39, 3.0 }, { 40, 3.0 }, { 49, 3.0 }, { 50, 4.0 }, { 89, 4.0 },
    };

    ASSERT_EQ (curve.size(), 90u);
    for (const auto& f : fixed)
        EXPECT_DOUBLE_EQ (curve[f.index], f.value) << "sample " << f.index;

    // Inside a transition the curve rises strictly and is point-symmetric about its middle.
    for (size_t i = 5; i < 14; ++i)
        EXPECT_LT (curve[i], curve[i + 1]) << i;
    for (size_t i = 20; i < 39; ++i)
        EXPECT_LT (curve[i], curve[i + 1]) << i;
    // Point symmetry means samples equally far from a transition's two ends sum to the two step
    // values: 1 + 2 = 3 and 2 + 3 = 5.
    for (size_t k = 0; k < 10; ++k)
        EXPECT_NEAR (curve[5 + k] + curve[14 - k], 3.0, 1e-6) << k;
    for (size_t k = 0; k < 20; ++k)
        EXPECT_NEAR (curve[20 + k] + curve[39 - k], 5.0, 1e-6) << k;

    // Sample 10 is step 5 of the 9 steps from sample 5 to sample 14, hence t = 5 / 9.
    EXPECT_NEAR (curve[10], cosineInterpolate (1.0, 2.0, 5.0 / 9.0), 1e-7);
}

TEST (CrossfadeAtBoundaries, NeedsTwoHalfPeriodsAndACurveReachingTheFirstTransitions)
{
    std::vector<double> curve (100, 1.0);
    // Fewer than two half-periods throw, whatever the curve length.
    EXPECT_THROW (crossfadeAtBoundaries ({ 10 }, curve), std::out_of_range);
    EXPECT_THROW (crossfadeAtBoundaries ({}, curve), std::out_of_range);

    std::vector<double> shortCurve (12, 1.0); // does not reach beyond 10 + 20 / 2
    EXPECT_THROW (crossfadeAtBoundaries ({ 10, 20 }, shortCurve), std::out_of_range);

    std::vector<double> reaching (21, 1.0);
    EXPECT_NO_THROW (crossfadeAtBoundaries ({ 10, 20 }, reaching));

    // A transition that would run past the curve's end fails on its range-tested read.
    std::vector<double> tooShortForTransition (21, 1.0);
    // With four half-periods, the second transition (20..39) no longer fits in 21 samples.
    EXPECT_THROW (crossfadeAtBoundaries ({ 10, 20, 20, 40 }, tooShortForTransition), std::out_of_range);
}

//==============================================================================
TEST (SmoothFrequencyCurve, CubicTransitionsAtTheBoundaries)
{
    ExtractorAt at44 (44100.0);
    // Half-periods 10, 20, 20 and 40 map to 2205, 1102.5, 1102.5 and 551.25 Hz. Here the
    // transitions follow 3t² − 2t³ instead of cosineInterpolate.
    const auto curve = at44.extractor.smoothFrequencyCurve ({ 10, 20, 20, 40 });
    ASSERT_EQ (curve.size(), 90u);

    // The first transition runs from sample 0 to 19 over 19 steps, so sample 18 sits at t = 18 /
    // 19. The second boundary joins equal values and stays flat. The third runs over 39..59 and is
    // exactly 551.25 Hz from 60 on.
    const struct { size_t index; double value; double tolerance; } cases[] = {
        { 0, 2205.0, 1e-9 },    // the transition starts at the first half-period's value
        { 9, 1697.2, 0.05 },
        { 10, 1610.3, 0.05 },
        { 18, 1102.5 + 1102.5 * (1.0 - (3.0 * std::pow (18.0 / 19.0, 2) - 2.0 * std::pow (18.0 / 19.0, 3))), 1e-9 },
        { 19, 1102.5, 0.0 },    // the step value, kept at B + s - 1
        { 20, 1102.5, 1e-9 },   // the flat transition 20 .. 38
        { 38, 1102.5, 1e-9 },
        { 39, 1102.5, 1e-9 },   // third transition, 39 .. 59, starts at 1102.5 Hz
        { 60, 551.25, 0.0 },
        { 89, 551.25, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (curve[c.index], c.value, c.tolerance) << "sample " << c.index;

    // Both falling transitions must decrease strictly at every step.
    for (size_t i = 0; i < 18; ++i)
        EXPECT_GT (curve[i], curve[i + 1]) << i;
    for (size_t i = 39; i < 59; ++i)
        EXPECT_GT (curve[i], curve[i + 1]) << i;
    EXPECT_GT (curve[59], 551.25);
}

TEST (SmoothFrequencyCurve, OneHalfPeriodIsOneConstantAndNoneThrows)
{
    ExtractorAt at44 (44100.0);
    // One half-period of 25 samples is 44100 / 50 = 882 Hz throughout.
    EXPECT_EQ (at44.extractor.smoothFrequencyCurve ({ 25 }), std::vector<double> (25, 882.0));
    EXPECT_THROW (at44.extractor.smoothFrequencyCurve ({}), std::out_of_range);

    // A half-period of one sample makes no transition.
    const auto curve = at44.extractor.smoothFrequencyCurve ({ 1, 20 });
    // A one-sample half-period leaves the output identical to the unsmoothed steps.
    EXPECT_EQ (curve, at44.extractor.halfPeriodsToFrequency ({ 1, 20 }));
}

//==============================================================================
TEST (AverageCurveVariable, WindowsAreMadeOddAndEndsRepeat)
{
    const std::vector<double> curve { 1, 2, 3, 4, 5 };
    // constant(w) builds a window function that ignores both the value and the index and returns
    // w.
    const auto constant = [] (int w) { return [w] (double, int) { return w; }; };

    // A window of 2 acts as 3, while 0 and 1 leave the curve as it is. The ends repeat the edge
    // sample: window 3 at index 0 averages 1, 1, 2 to 4/3, and window 7 averages 1, 1, 1, 1, 2, 3,
    // 4 to 13/7.
    const struct { int window; std::vector<double> expected; } cases[] = {
        { 0, { 1, 2, 3, 4, 5 } },
        { 1, { 1, 2, 3, 4, 5 } },
        { 2, { 4.0 / 3, 2, 3, 4, 14.0 / 3 } },
        { 3, { 4.0 / 3, 2, 3, 4, 14.0 / 3 } },
        { 7, { 13.0 / 7, 17.0 / 7, 3, 25.0 / 7, 29.0 / 7 } },
    };

    for (const auto& c : cases)
    {
        const auto averaged = averageCurveVariable (curve, constant (c.window));
        ASSERT_EQ (averaged.size(), c.expected.size());
        for (size_t i = 0; i < curve.size(); ++i)
            EXPECT_NEAR (averaged[i], c.expected[i], 1e-12) << "window " << c.window << ", index " << i;
    }

    // The window may change with the index and reads the input, not the output so far.
    const std::vector<double> spike { 0, 10, 0, 0, 0 };
    // Indices 0 and 1 get window 3 and the rest none. Index 1 averages the input 0, 10, 0 to 10/3;
    // reading the already averaged index 0 would instead give (10/3 + 10 + 0) / 3.
    const auto varying = averageCurveVariable (spike, [] (double, int index) { return index < 2 ? 3 : 0; });
    ASSERT_EQ (varying.size(), 5u);
    EXPECT_NEAR (varying[0], 10.0 / 3, 1e-12);
    EXPECT_NEAR (varying[1], 10.0 / 3, 1e-12);
    EXPECT_EQ (varying[2], 0.0);

    // An empty window function throws when called.
    EXPECT_THROW (averageCurveVariable (curve, {}), std::bad_function_call);
}

TEST (FrequencyWindowLength, OpensOverTheRamp)
{
    // The window is 0 up to rampStart and reaches sampleRate / frequency × factor by rampStart +
    // rampLength. That gives 44100 / 50 × 2 = 1764, 44100 / 60 × 2 = 1470, and 44100 / 20 × 2 =
    // 4410 for 10 Hz.
    frequencyWindowLength window;
    window.rampStart = 1000;
    window.rampLength = 100;
    window.sampleRate = 44100;
    window.factor = 2.0;

    EXPECT_EQ (window (50.0, 0), 0);
    EXPECT_EQ (window (50.0, 1000), 0);
    EXPECT_EQ (window (50.0, 1075), 1505);  // three quarters: int(1764 × 0.8536)
    EXPECT_EQ (window (50.0, 1100), 1764);
    EXPECT_EQ (window (50.0, 50000), 1764);
    EXPECT_EQ (window (10.0, 1100), 4410);  // below 20 Hz counts as 20 Hz
    EXPECT_EQ (window (60.0, 1100), 1470);
}

TEST (AverageFrequencyAfterOnset, UnchangedBefore220MsAveragedAfter320Ms)
{
    // Onset 100 at 44.1 kHz: the ramp starts at 9802 and lasts 4410 samples.
    std::vector<double> curve (30000, 100.0);
    for (size_t i = 20000; i < curve.size(); ++i)
        curve[i] = 50.0;
    for (size_t i = 0; i < 9900; ++i)
        curve[i] = 100.0 + static_cast<double> (i % 7);

    // Onset 100 plus 220 ms (9702 samples) gives the ramp start at 9802. The ramp ends at 14212,
    // 320 ms after the onset, so the window is fully open by sample 20000.
    const auto averaged = averageFrequencyAfterOnset (curve, 100, 44100, 2.0);
    ASSERT_EQ (averaged.size(), curve.size());

    // Samples up to and including 9802 must come back bit for bit, including the part varied by i
    // % 7.
    for (size_t i = 0; i <= 9802; ++i)
        ASSERT_EQ (averaged[i], curve[i]) << i;

    // 883 samples around 19999 (441 on each side) at 100 Hz; 1765 around 20000 at 50 Hz.
    EXPECT_NEAR (averaged[19999], (442 * 100.0 + 441 * 50.0) / 883.0, 1e-9);
    EXPECT_NEAR (averaged[20000], (882 * 100.0 + 883 * 50.0) / 1765.0, 1e-9);
    EXPECT_NEAR (averaged[29999], 50.0, 1e-9);
}

//==============================================================================
TEST (MeasureCycleAmplitudes, SineOfHalfAmplitude)
{
    // Half-periods of 100 samples: o = 0.5, t = 0.5 · mean|sin| / 0.637, u = 0.5.
    const auto buffer = sineBuffer (1000, 200.0, 0.5);
    const std::vector<int> halfPeriods (10, 100);
    // Ten half-periods with 1 as the third argument give nine amplitudes, just as three with 0
    // give three below.
    const auto amplitudes = measureCycleAmplitudes (buffer, halfPeriods, 1, 1.0);

    ASSERT_EQ (amplitudes.size(), 9u);
    EXPECT_NEAR (amplitudes[0], 0.5, 1e-6); // the plain peak

    // The sum of sin(π i / 100) for i = 0..99 is cot(π / 200), so this is the mean absolute value
    // of the 0.5 sine over one half-period, divided by 0.637.
    const double meanBased = 0.5 * (1.0 / std::tan (pi / 200.0)) / 100.0 / 0.637;
    for (size_t i = 1; i < amplitudes.size(); ++i)
    {
        EXPECT_NEAR (amplitudes[i], 0.5 * 0.5 + 0.5 * meanBased, 1e-5) << i;
        EXPECT_NEAR (amplitudes[i], 0.4998, 1e-4) << i;
    }
}

TEST (MeasureCycleAmplitudes, ShortHalfPeriodsLeanTowardsThePeak)
{
    // One spike per half-period: the peak and the mean-based estimate differ widely.
    const struct { int length; double rateFactor; double weight; } cases[] = {
        { 100, 1.0, 0.5 },   // 40·N or more: equal weights
        { 40, 1.0, 0.5 },
        { 20, 1.0, 0.25 },   // 0.5 × 20 / 40
        { 20, 2.0, 0.125 },  // 0.5 × 20 / 80 at 88.2 kHz
    };

    for (const auto& c : cases)
    {
        // Each of the four segments holds one 0.8 spike in its middle; only three half-periods are
        // passed in.
        std::vector<float> samples (static_cast<size_t> (4 * c.length), 0.0f);
        for (int j = 0; j < 4; ++j)
            samples[static_cast<size_t> (j * c.length + c.length / 2)] = 0.8f;

        const auto amplitudes = measureCycleAmplitudes (channelOf (samples), { c.length, c.length, c.length }, 0, c.rateFactor);
        ASSERT_EQ (amplitudes.size(), 3u);

        const double meanBased = 0.8f / static_cast<float> (c.length) / 0.637f;
        // The result is (1 − w) × peak + w × the mean-based value. At length 20 and factor 1, w =
        // 0.5 × 20 / 40 = 0.25.
        EXPECT_NEAR (amplitudes[1], (1.0 - c.weight) * 0.8 + c.weight * meanBased, 1e-6) << c.length;
    }

    // Peaks above 1 are capped at 1, except for the first (plain) measurement.
    const auto loud = measureCycleAmplitudes (sineBuffer (600, 200.0, 3.0), { 100, 100, 100 }, 0, 1.0);
    EXPECT_NEAR (loud[0], 3.0, 1e-5);
    EXPECT_NEAR (loud[1], 1.0, 1e-6);
}

TEST (MeasureCycleAmplitudes, SegmentsPastTheEndMoveBackBeforeTheLastSample)
{
    // The second half-period (50 .. 109) runs past 100 samples: it is measured on 39 .. 98.
    std::vector<float> samples (100, 0.0f);
    samples[40] = 0.5f;
    samples[99] = 1.0f; // the last sample is never part of a moved segment
    // Segment 1 would span 50..109. Moved back to 39..98, it contains the 0.5 at sample 40 but not
    // the 1.0 at 99, so its peak is 0.5 and its mean is 0.5 / 60.
    const auto amplitudes = measureCycleAmplitudes (channelOf (samples), { 50, 60 }, 0, 1.0);

    ASSERT_EQ (amplitudes.size(), 2u);
    const double meanBased = 0.5f / 60.0f / 0.637f;
    EXPECT_NEAR (amplitudes[1], 0.5 * 0.5 + 0.5 * meanBased, 1e-6);

    // A half-period longer than the buffer is measured on what the buffer holds.
    const auto longOne = measureCycleAmplitudes (channelOf (samples), { 10, 500 }, 0, 1.0);
    // A 500-sample half-period on a 100-sample buffer must still give a finite positive value.
    ASSERT_EQ (longOne.size(), 2u);
    EXPECT_TRUE (std::isfinite (longOne[1]));
    EXPECT_GT (longOne[1], 0.0);
}

TEST (MeasureCycleAmplitudes, Errors)
{
    const auto buffer = sineBuffer (100, 20.0, 0.5);
    // An empty half-period list and an empty buffer both throw.
    EXPECT_THROW (measureCycleAmplitudes (buffer, {}, 0, 1.0), std::out_of_range);
    EXPECT_THROW (measureCycleAmplitudes (juce::AudioBuffer<float>(), { 10, 10 }, 0, 1.0), std::out_of_range);
}

//==============================================================================
TEST (SmoothCycleAmplitudes, FadesInOverTheFirst3000Samples)
{
    // At the region's start the weight is 0; from 3000·N samples on the full three-point
    // mean applies, each mean using the already smoothed entry before it.
    std::vector<double> amplitudes { 1, 0, 1, 0, 1 };
    // Entry 2 lies past 3000 samples and takes the full mean of 0, 1, 0, which is 1/3. Entry 3
    // then averages the smoothed 1/3 with 0 and 1. Entry 1 lies at the region's start with weight
    // 0, and the end entries are left unchanged.
    smoothCycleAmplitudes (amplitudes, { 0, 1, 10000, 10000, 10000 }, 1.0);
    EXPECT_EQ (amplitudes[0], 1.0);
    EXPECT_EQ (amplitudes[1], 0.0);
    EXPECT_NEAR (amplitudes[2], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR (amplitudes[3], (1.0 / 3.0 + 0.0 + 1.0) / 3.0, 1e-12);
    EXPECT_EQ (amplitudes[4], 1.0);

    // Middle at 1500 of 3000: weight 0.25. At 88.2 kHz the fade is twice as long: 0.0625.
    const struct { double rateFactor; double expected; } cases[] = { { 1.0, 2.5 }, { 2.0, 2.875 } };

    // Entry 1's middle sits at 1500 samples, and the mean of 0, 3, 0 is 1. The result is 3 − w ×
    // (3 − 1), so w = 0.25 gives 2.5 and w = 0.0625 gives 2.875.
    for (const auto& c : cases)
    {
        std::vector<double> a { 0, 3, 0 };
        smoothCycleAmplitudes (a, { 1000, 1000, 1000 }, c.rateFactor);
        EXPECT_NEAR (a[1], c.expected, 1e-6) << c.rateFactor;
    }

    std::vector<double> any { 1, 2 };
    EXPECT_THROW (smoothCycleAmplitudes (any, {}, 1.0), std::out_of_range);
}

TEST (AttenuateLongHalfPeriods, QuadraticFallBeyond1200Samples)
{
    std::vector<double> amplitudes { 1, 1, 1, 0.5 };
    // Above 1200 samples an amplitude is scaled by (1200 / length)²: 2400 gives 0.25 and 1300
    // gives 0.5 × 1440000 / 1690000. Lengths of 1200 and 600 are left alone.
    attenuateLongHalfPeriods ({ 1200, 2400, 600, 1300 }, amplitudes, 1.0);
    EXPECT_EQ (amplitudes, (std::vector<double> { 1, 0.25, 1, 0.5 * (1440000.0 / 1690000.0) }));

    std::vector<double> atDoubleRate { 1, 1 };
    // The limit scales with the rate factor; at factor 2 it is 2400, so 4800 gives 0.25.
    attenuateLongHalfPeriods ({ 2400, 4800 }, atDoubleRate, 2.0);
    EXPECT_EQ (atDoubleRate, (std::vector<double> { 1, 0.25 }));

    std::vector<double> tooFew { 1 };
    // An amplitude list shorter than the half-period list throws.
    EXPECT_THROW (attenuateLongHalfPeriods ({ 100, 5000 }, tooFew, 1.0), std::out_of_range);
}

//==============================================================================
TEST (ExpandAmplitudeCurve, TransitionsThenAFadeFromTheLastMeasuredSample)
{
    // Measured: 10, 20, 20; one release half-period of 40 from sample 50.
    const std::vector<int> halfPeriods { 10, 20, 20, 40 };
    // Three measured half-periods hold values 1, 2 and 3 over samples 0..49. The release
    // half-period of 40 samples holds 4, which the expansion replaces.
    auto curve = stepCurve (halfPeriods);
    auto crossfaded = curve;
    crossfadeAtBoundaries (halfPeriods, crossfaded);

    expandAmplitudeCurve (halfPeriods, curve, 1);
    ASSERT_EQ (curve.size(), 90u);

    for (size_t i = 0; i < 50; ++i)
        EXPECT_EQ (curve[i], crossfaded[i]) << i;

    // The release starts from the last measured value, 3, and falls: at 70, halfway through its 40
    // samples, it is 1.5, and at 89 it is still just above 0.
    EXPECT_EQ (curve[50], 3.0);
    EXPECT_NEAR (curve[70], 1.5, 1e-6);
    EXPECT_NEAR (curve[89], 3.0 * (1.0 + std::cos (pi * 39.0 / 40.0)) / 2.0, 1e-6);
    EXPECT_GT (curve[89], 0.0);
    for (size_t i = 50; i < 89; ++i)
        EXPECT_GT (curve[i], curve[i + 1]) << i;
}

TEST (ExpandAmplitudeCurve, FourReleaseHalfPeriods)
{
    const std::vector<int> halfPeriods { 10, 20, 20, 20, 20, 20, 20 };
    // The measured half-periods cover 0..49, and the four release half-periods add 80 samples over
    // 50..129, so sample 90 is halfway and 1.5.
    auto curve = stepCurve (halfPeriods); // 130 samples
    expandAmplitudeCurve (halfPeriods, curve, 4);

    // Boundaries 10 and 30 get transitions; the release starts at 50 from a[49] = 3.
    EXPECT_EQ (curve[49], 3.0);
    EXPECT_EQ (curve[50], 3.0);
    EXPECT_NEAR (curve[90], 1.5, 1e-6);
    EXPECT_LT (curve[129], 0.01);
    EXPECT_LT (curve[60], 3.0);
}

TEST (ExpandAmplitudeCurve, CurveEndingAtTheReleaseIsOnlyCrossfaded)
{
    const std::vector<int> halfPeriods { 10, 20, 20, 40 };
    // This curve holds only the 50 measured samples, so the result is the crossfaded step curve
    // cut to 50, with no release added.
    auto curve = stepCurve ({ 10, 20, 20 });
    auto expected = stepCurve (halfPeriods);
    crossfadeAtBoundaries (halfPeriods, expected);
    expected.resize (50);

    expandAmplitudeCurve (halfPeriods, curve, 1);
    EXPECT_EQ (curve, expected);

    std::vector<double> any (10, 1.0);
    EXPECT_THROW (expandAmplitudeCurve ({}, any, 1), std::out_of_range);

    // With only 20 samples, the transition at boundary 30 reaches past the end and throws.
    std::vector<double> tooShort (20, 1.0); // the transition at 30 reaches past it
    EXPECT_THROW (expandAmplitudeCurve (halfPeriods, tooShort, 1), std::out_of_range);
}

//==============================================================================
TEST (SynthesizeSine, FollowsFrequencyAmplitudeAndPhase)
{
    ExtractorAt at48 (48000.0);
    auto& extractor = at48.extractor;

    const std::vector<double> frequency (480, 1000.0);
    std::vector<double> amplitude (480, 0.5);
    for (size_t i = 240; i < amplitude.size(); ++i)
        amplitude[i] = 0.25;

    // Phase π / 2 turns the sine into a cosine. 1000 Hz at 48 kHz gives 48 samples per cycle, and
    // the amplitude steps from 0.5 to 0.25 at sample 240 without smoothing.
    extractor.synthesizeSine (frequency, amplitude, pi / 2.0);
    const auto& tonal = extractor.getTonalBuffer();
    ASSERT_EQ (tonal.getNumChannels(), 1);
    ASSERT_EQ (tonal.getNumSamples(), 480);

    for (int i = 0; i < 480; ++i)
        EXPECT_NEAR (tonal.getSample (0, i), amplitude[static_cast<size_t> (i)] * std::cos (2.0 * pi * i / 48.0), 1e-6) << i;

    // A falling frequency accumulates its phase sample by sample.
    std::vector<double> sweep (100);
    double phase = 0.0;
    std::vector<double> expected;
    for (size_t i = 0; i < sweep.size(); ++i)
    {
        sweep[i] = 2000.0 - 10.0 * static_cast<double> (i);
        // Sample i uses the phase accumulated before its own frequency is added, so the first
        // sample is sin(0) = 0.
        expected.push_back (std::sin (phase));
        phase += sweep[i] / 48000.0 * 2.0 * pi;
    }

    extractor.synthesizeSine (sweep, std::vector<double> (100, 1.0), 0.0);
    ASSERT_EQ (extractor.getTonalBuffer().getNumSamples(), 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_NEAR (extractor.getTonalBuffer().getSample (0, i), expected[static_cast<size_t> (i)], 1e-6) << i;
}

TEST (SynthesizeSine, ShorterAmplitudeCurveThrows)
{
    ExtractorAt at44 (44100.0);
    // An amplitude curve one sample shorter than the frequency curve throws.
    EXPECT_THROW (at44.extractor.synthesizeSine (std::vector<double> (100, 100.0), std::vector<double> (99, 1.0), 0.0),
                  std::out_of_range);
}

//==============================================================================
TEST (PolarityMatches, CountsAgreementOverTheFirst200Ms)
{
    const auto sine = sineBuffer (1000, 50.0, 0.5, 0.1);
    auto negative = sine;
    negative.applyGain (-1.0f);

    // The third argument acts as a rate: 0.2 × 1000 gives the 200 samples compared.
    EXPECT_TRUE (polarityMatches (sine, sine, 1000));
    EXPECT_FALSE (polarityMatches (sine, negative, 1000));
    // An empty first buffer or a rate of 0 compares no samples and counts as a match.
    EXPECT_TRUE (polarityMatches (juce::AudioBuffer<float> (1, 0), sine, 1000)); // n = 0
    EXPECT_TRUE (polarityMatches (sine, sine, 0));

    // At 1000 Hz only the first 200 samples count.
    auto laterOpposite = sine;
    for (int i = 200; i < 1000; ++i)
        laterOpposite.setSample (0, i, -sine.getSample (0, i));
    EXPECT_TRUE (polarityMatches (laterOpposite, sine, 1000));

    // Exactly half agreeing still matches; one fewer does not. Zero counts as not negative.
    juce::AudioBuffer<float> zeros (1, 200), mixed (1, 200);
    zeros.clear();
    mixed.clear();
    for (int i = 0; i < 100; ++i)
        mixed.setSample (0, i, -1.0f);
    // Zeros count as non-negative, so 100 negatives against 100 zeros give exactly half in
    // agreement, which still matches. A 101st negative drops agreement to 99 of 200.
    EXPECT_TRUE (polarityMatches (zeros, mixed, 1000));
    mixed.setSample (0, 100, -1.0f);
    EXPECT_FALSE (polarityMatches (zeros, mixed, 1000));
}

TEST (ResynthesisHelpers, SmallOperations)
{
    // The step is 2π f / rate: 1000 Hz at 48 kHz gives 2π / 48.
    EXPECT_DOUBLE_EQ (angularStep (1000.0, 48000.0), 2.0 * pi / 48.0);
    EXPECT_DOUBLE_EQ (angularStep (0.0, 44100.0), 0.0);

    EXPECT_DOUBLE_EQ (cosineInterpolate (2.0, 4.0, 0.0), 2.0);
    EXPECT_DOUBLE_EQ (cosineInterpolate (2.0, 4.0, 1.0), 4.0);
    EXPECT_NEAR (cosineInterpolate (2.0, 4.0, 0.5), 3.0, 1e-12);
    // The values fit a + (b − a)(1 − cos(π t)) / 2; at t = 0.25 that is 2 + 2 × (1 − cos(π / 4)) /
    // 2.
    EXPECT_NEAR (cosineInterpolate (2.0, 4.0, 0.25), 2.0 + (1.0 - std::cos (pi / 4.0)), 1e-12);

    const auto buffer = channelOf ({ -1.0f, 2.0f, -3.0f, 0.5f });
    // The arguments are a start and a count. Samples 1 and 2 give (2 + 3) / 2 = 2.5, and all four
    // give 6.5 / 4 = 1.625. A zero count, a range past the end (3 + 2 > 4) or a negative start
    // throws.
    EXPECT_FLOAT_EQ (meanAbsolute (buffer, 1, 2), 2.5f);
    EXPECT_FLOAT_EQ (meanAbsolute (buffer, 0, 4), 1.625f);
    EXPECT_THROW (meanAbsolute (buffer, 0, 0), std::out_of_range);
    EXPECT_THROW (meanAbsolute (buffer, 3, 2), std::out_of_range);
    EXPECT_THROW (meanAbsolute (buffer, -1, 2), std::out_of_range);
}
