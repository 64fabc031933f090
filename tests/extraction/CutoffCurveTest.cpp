/*
 * Checks the cutoff curve, which places eleven breakpoint frequencies at offsets after an onset
 * peak, with the offsets given at 48 kHz and rescaled to other rates. The curve is flat before the
 * first breakpoint and after the last, and log-interpolated between breakpoints. Its length
 * follows the sensitivity envelope's table. When bending is switched on, the sensitivity moves
 * each value on a logarithmic position scale: 0.5 leaves the value as it is, 1 gives 20 kHz and 0
 * gives 50 Hz.
 */
#include "extraction/CutoffCurve.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

namespace
{
// The frequency at each breakpoint, falling from the first to the last, which ends the curve at 50
// Hz.
const std::array<double, 11> breakpointFrequencies { 10056.177895258807, 4154.535333939073, 3644.5744707217254,
                                                     1197.3027742752415, 1121.4145191809982, 891.7309192057985,
                                                     356.5368537315031,  302.69823764805903, 157.26488123798583,
                                                     62.878526191497485, 50.0 };

// One breakpoint at position 0 that holds its value over the whole table, within the range 0..1.
Envelope flatSensitivity (int length, double value)
{
    Envelope envelope;
    envelope.set (length, 0.0, 1.0, { { 0, value, 0.0 } });
    return envelope;
}

struct BreakpointCase
{
    double sampleRate;
    std::array<int, 11> offsets;
};

std::ostream& operator<< (std::ostream& stream, const BreakpointCase& testCase)
{
    return stream << testCase.sampleRate << " Hz";
}

class CutoffBreakpoints : public ::testing::TestWithParam<BreakpointCase>
{
};
}

TEST_P (CutoffBreakpoints, LieAfterTheOnsetPeakScaledFrom48kHz)
{
    const auto testCase = GetParam();
    const int onsetPeak = 100;

    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (cutoffBreakpointPosition (i, onsetPeak, testCase.sampleRate),
                   onsetPeak + testCase.offsets[static_cast<size_t> (i)])
            << "breakpoint " << i;

    // The curve passes through every breakpoint's frequency at its position.
    const auto curve = buildCutoffCurve (onsetPeak, testCase.sampleRate, false, flatSensitivity (40000, 0.5));
    ASSERT_EQ (curve.size(), 40000u);

    for (int i = 0; i < 11; ++i)
    {
        const auto position = static_cast<size_t> (onsetPeak + testCase.offsets[static_cast<size_t> (i)]);
        EXPECT_NEAR (curve[position], breakpointFrequencies[static_cast<size_t> (i)],
                     1e-9 * breakpointFrequencies[static_cast<size_t> (i)])
            << "breakpoint " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (
    Rates, CutoffBreakpoints,
    ::testing::Values (
        BreakpointCase { 48000.0, { 7, 9, 32, 72, 152, 418, 593, 2176, 2780, 7279, 24391 } },
        BreakpointCase { 44100.0, { 7, 9, 34, 78, 165, 454, 645, 2368, 3025, 7922, 26548 } },
        BreakpointCase { 96000.0, { 3, 4, 16, 36, 76, 209, 296, 1088, 1390, 3639, 12195 } }));

TEST (CutoffCurve, IsFlatOutsideTheBreakpointsAndLogarithmicBetweenThem)
{
    // With an onset peak of 0 at 48 kHz the first breakpoint lies at sample 7, so samples 0..7 all
    // hold its frequency.
    const auto curve = buildCutoffCurve (0, 48000.0, false, flatSensitivity (30000, 0.5));

    for (size_t i = 0; i <= 7; ++i)
        EXPECT_NEAR (curve[i], breakpointFrequencies[0], 1e-6);

    EXPECT_NEAR (curve[24391], 50.0, 1e-9);
    EXPECT_NEAR (curve.back(), 50.0, 1e-9);

    // Half way between the last two breakpoints lies their geometric mean.
    EXPECT_NEAR (curve[(7279 + 24391) / 2], std::sqrt (62.878526191497485 * 50.0), 1e-6);
}

TEST (CutoffCurve, TakesTheSensitivityTablesLength)
{
    // A table shorter than the breakpoints' reach piles them up at its last entry.
    const auto shortCurve = buildCutoffCurve (0, 44100.0, false, flatSensitivity (100, 0.5));
    ASSERT_EQ (shortCurve.size(), 100u);
    EXPECT_NEAR (shortCurve.back(), 50.0, 1e-9);
}

TEST (CutoffCurve, ItsLengthCoversTheRegionAndReachesTheLastBreakpoint)
{
    struct Case
    {
        double sampleRate;
        int onsetPeak, regionLength, length;
    };

    // The length is the larger of the region length and onset peak + last offset + 1. For example,
    // 100 + 26548 + 1 = 26649 beats a region of 6615, while a region of 66150 beats 26649. At 1000
    // Hz the offsets are multiplied by 48000 / 1000 = 48.
    const Case cases[] = {
        { 44100.0, 100, 6615, 100 + 26548 + 1 },  // a short selection: the last breakpoint decides
        { 44100.0, 100, 66150, 66150 },           // the longest selection reaches past it
        { 96000.0, 3000, 14400, 3000 + 12195 + 1 },
        { 1000.0, 0, 1600, 48 * 24391 + 1 },      // the lowest input rate stretches the offsets most
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.sampleRate) + " Hz, region " + std::to_string (c.regionLength));
        const int length = cutoffCurveLength (c.onsetPeak, c.sampleRate, c.regionLength);
        EXPECT_EQ (length, c.length);

        // Over that length no breakpoint is moved: the curve falls to 50 Hz only at the last one.
        const auto curve = buildCutoffCurve (c.onsetPeak, c.sampleRate, false, flatSensitivity (length, 0.5));
        const auto last = static_cast<size_t> (cutoffBreakpointPosition (10, c.onsetPeak, c.sampleRate));
        ASSERT_LT (last, curve.size());
        // Exactly 50 Hz at the last breakpoint, and above it one sample earlier, shows that the
        // last breakpoint was not moved towards an earlier one.
        EXPECT_NEAR (curve[last], 50.0, 1e-9);
        EXPECT_GT (curve[last - 1], 50.0);
    }
}

TEST (CutoffCurve, SensitivityBendsTheCurveOnTheLogarithmicScale)
{
    const int length = 30000;
    // With bending switched off the sensitivity is ignored, so a value of 0.9 still gives the
    // unbent curve that the other cases are checked against.
    const auto built = buildCutoffCurve (50, 44100.0, false, flatSensitivity (length, 0.9));
    const auto middle = buildCutoffCurve (50, 44100.0, true, flatSensitivity (length, 0.5));
    const auto top = buildCutoffCurve (50, 44100.0, true, flatSensitivity (length, 1.0));
    const auto bottom = buildCutoffCurve (50, 44100.0, true, flatSensitivity (length, 0.0));
    const auto threeQuarters = buildCutoffCurve (50, 44100.0, true, flatSensitivity (length, 0.75));

    // Every 97th sample samples the whole curve without checking all 30000 entries.
    for (size_t i = 0; i < static_cast<size_t> (length); i += 97)
    {
        EXPECT_NEAR (middle[i], built[i], 1e-9 * built[i]);
        EXPECT_NEAR (top[i], 20000.0, 1e-6);
        EXPECT_NEAR (bottom[i], 50.0, 1e-9);

        // Half way from the built position towards 20 kHz on the log scale.
        const auto position = frequencyToCutoffPosition (built[i]);
        EXPECT_NEAR (threeQuarters[i], cutoffPositionToFrequency (position + 0.5 * (1.0 - position)),
                     1e-9 * threeQuarters[i]);
    }
}
