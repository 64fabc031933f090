/*
 * Tests for the amplitude-envelope helpers. smoothAmplitudeEnvelope runs a one-pole filter
 * forwards and then backwards over a table, taking a time constant per index from a callable.
 * amplitudeTimeConstant is one such callable: it is zero up to an onset and then rises along a
 * raised cosine. amplitudeGainCurve maps a level value to a linear gain.
 */
#include "extraction/AmplitudeShaping.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (SmoothAmplitudeEnvelope, ConstantAndPassThrough)
{
    const std::vector<double> constant (500, 0.6);
    // A constant table comes through unchanged whatever the time constant, because each pass
    // settles on the same value it starts from.
    const auto smoothed = smoothAmplitudeEnvelope (constant, [] (std::size_t) { return 0.01; }, 44100.0);
    ASSERT_EQ (smoothed.size(), constant.size());
    for (const double v : smoothed)
        EXPECT_NEAR (v, 0.6, 1e-12);

    // A time constant of 0 (floored at 1 µs) passes the table through.
    std::vector<double> table (300);
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = (i % 3 == 0) ? 0.9 : 0.1 * static_cast<double> (i % 7);

    const auto passed = smoothAmplitudeEnvelope (table, [] (std::size_t) { return 0.0; }, 44100.0);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR (passed[i], table[i], 1e-9) << i;

    // A NaN time constant is treated like 0, so the table again passes through.
    const auto nan = smoothAmplitudeEnvelope (table, [] (std::size_t) { return std::nan (""); }, 44100.0);
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR (nan[i], table[i], 1e-9) << i;
}

TEST (SmoothAmplitudeEnvelope, CallsTheTimeConstantForwardsThenBackwards)
{
    std::vector<std::size_t> calls;
    smoothAmplitudeEnvelope ({ 0.1, 0.2, 0.3, 0.4 }, [&calls] (std::size_t i) { calls.push_back (i); return 0.001; }, 48000.0);
    // The callable is asked for each index from 0 up to n - 1, then from n - 2 back to 0. The last
    // element is asked for only once.
    EXPECT_EQ (calls, (std::vector<std::size_t> { 0, 1, 2, 3, 2, 1, 0 }));

    calls.clear();
    EXPECT_EQ (smoothAmplitudeEnvelope ({ 0.7 }, [&calls] (std::size_t i) { calls.push_back (i); return 1.0; }, 48000.0),
               std::vector<double> { 0.7 });
    EXPECT_EQ (calls, std::vector<std::size_t> { 0 });

    calls.clear();
    // An empty table returns empty without calling the time-constant function.
    EXPECT_TRUE (smoothAmplitudeEnvelope ({}, [&calls] (std::size_t i) { calls.push_back (i); return 1.0; }, 48000.0).empty());
    EXPECT_TRUE (calls.empty());

    // An empty std::function throws bad_function_call when the smoother calls it.
    EXPECT_THROW (smoothAmplitudeEnvelope ({ 0.5 }, {}, 44100.0), std::bad_function_call);
}

TEST (SmoothAmplitudeEnvelope, OnePoleStep)
{
    // Forward pass of a step from 0 to 1 at index 1 with a = exp(-1 / (τ·sr)): 1 - a^k.
    const double sampleRate = 1000.0, tau = 0.01;
    // With τ 0.01 s at 1000 Hz, a = exp(-0.1), about 0.905.
    const double a = std::exp (-1.0 / (tau * sampleRate));
    std::vector<double> table (200, 1.0);
    table[0] = 0.0;

    // The backward pass then makes it zero-phase: 1 - a^k / (1 + a), half way at the step.
    const auto smoothed = smoothAmplitudeEnvelope (table, [tau] (std::size_t) { return tau; }, sampleRate);
    EXPECT_NEAR (smoothed[199], 1.0 - std::pow (a, 199), 1e-12);
    EXPECT_NEAR (smoothed[100], 1.0 - std::pow (a, 100) / (1.0 + a), 1e-9);
    // At index 0 the backward pass pulls the 0 up to a / (1 + a), about 0.475.
    EXPECT_NEAR (smoothed[0], a / (1.0 + a), 1e-9);
}

TEST (AmplitudeTimeConstant, RaisedCosineFromTheOnset)
{
    const amplitudeTimeConstant timeConstant (1000, 44100.0);
    // The ramp lasts 8820 samples, which is 0.2 s at 44100 Hz.
    EXPECT_DOUBLE_EQ (timeConstant.rampLength, 8820.0);

    // The time constant is 0 up to the onset at 1000, half its 0.01 s maximum at 5410 (1000 +
    // 4410), and the maximum from 9820 on.
    const struct { std::size_t index; double seconds; } cases[] = {
        { 0, 0.0 }, { 500, 0.0 }, { 1000, 0.0 }, { 5410, 0.005 }, { 9820, 0.01 }, { 20000, 0.01 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (timeConstant (c.index), c.seconds, 1e-12) << c.index;

    EXPECT_GT (timeConstant (1001), 0.0);
    EXPECT_LT (timeConstant (9819), 0.01);
}

TEST (AmplitudeTimeConstant, StepBeforeTheOnsetPassesStepLaterIsSpreadSymmetrically)
{
    constexpr double sampleRate = 44100.0;
    const amplitudeTimeConstant timeConstant (1000, sampleRate);

    std::vector<double> early (20000, 0.8);
    for (std::size_t i = 0; i < 500; ++i)
        early[i] = 0.2;

    // The step at 500 falls before the onset, where the time constant is 0, so both passes leave
    // it exactly in place.
    const auto earlySmoothed = smoothAmplitudeEnvelope (early, timeConstant, sampleRate);
    for (std::size_t i = 0; i < early.size(); ++i)
        ASSERT_NEAR (earlySmoothed[i], early[i], 1e-9) << i;

    // Well after the ramp (9820): a step at 30000 spreads over tens of ms on both sides.
    std::vector<double> late (60000, 0.2);
    for (std::size_t i = 30000; i < late.size(); ++i)
        late[i] = 0.8;

    const auto lateSmoothed = smoothAmplitudeEnvelope (late, timeConstant, sampleRate);
    for (const std::size_t k : { 1u, 100u, 441u, 1000u, 2000u })
    {
        const double below = lateSmoothed[30000 - k] - 0.2;
        // 29999 + k mirrors 30000 - k around the step. Equal deviations on both sides show the
        // forward-backward filtering spreads the step with no shift.
        const double above = 0.8 - lateSmoothed[29999 + k];
        EXPECT_GT (below, 0.0) << k;
        EXPECT_NEAR (below, above, 1e-6) << k;
    }

    EXPECT_GT (lateSmoothed[30000 - 441] - 0.2, 0.05);  // 10 ms before: clearly moved
    EXPECT_LT (lateSmoothed[30000 - 4410] - 0.2, 1e-3); // 100 ms before: settled
    EXPECT_LT (0.8 - lateSmoothed[30000 + 4410], 1e-3);
}

TEST (AmplitudeGainCurve, LevelScaleToGain)
{
    // Gain is 0 at and below 0 and grows steeply with the value. It levels off at 1.9953 from 1.0
    // on and passes through unity near 0.8333.
    const struct { double value, gain, tolerance; } cases[] = {
        { 0.0, 0.0, 0.0 },          { 0.05, 0.0001995, 1e-7 }, { 0.1, 0.003981, 1e-6 },
        { 0.3, 0.03162, 1e-5 },     { 0.5, 0.2512, 1e-4 },     { 1.0, 1.9953, 1e-4 },
        { 1.5, 1.9953, 1e-4 },      { -0.5, 0.0, 0.0 },        { 0.8333334, 1.0, 1e-5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (amplitudeGainCurve (c.value), c.gain, c.tolerance) << c.value;

    EXPECT_EQ (amplitudeGainCurve (1.5), amplitudeGainCurve (1.0));
    // NaN gives gain 0, as values at or below 0 do.
    EXPECT_EQ (amplitudeGainCurve (std::nan ("")), 0.0);
}
