/*
 * Builds the per-sample cutoff curve in Hz. Fixed breakpoints are placed after the onset peak and
 * scaled to the sample rate. They are drawn as straight lines in an Envelope on a 0..1 logarithmic
 * frequency scale, optionally bent by the sensitivity table, and then converted back to Hz.
 * cutoffCurveLength gives callers a length that keeps the last breakpoint inside the table.
 */
#include "extraction/CutoffCurve.h"

#include "extraction/BendEnvelope.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace
{
struct CutoffBreakpoint
{
    int offset;       // samples after the onset peak at 48 kHz
    double frequency; // Hz: 50 * 400^(n / 183)
};

constexpr std::array<CutoffBreakpoint, 11> cutoffBreakpoints { {
    { 7, 10056.177895258807 },
    { 9, 4154.535333939073 },
    { 32, 3644.5744707217254 },
    { 72, 1197.3027742752415 },
    { 152, 1121.4145191809982 },
    { 418, 891.7309192057985 },
    { 593, 356.5368537315031 },
    { 2176, 302.69823764805903 },
    { 2780, 157.26488123798583 },
    { 7279, 62.878526191497485 },
    { 24391, 50.0 },
} };

const double lowestLog = std::log10 (50.0);
const double highestLog = std::log10 (20000.0);
}

double frequencyToCutoffPosition (double frequency)
{
    // 50 Hz maps to 0 and 20 kHz to 1. Because 20² = 400, 1 kHz maps to log10(20)/log10(400) =
    // 0.5.
    return (std::log10 (frequency) - lowestLog) / (highestLog - lowestLog);
}

double cutoffPositionToFrequency (double position)
{
    return std::pow (10.0, (highestLog - lowestLog) * position + lowestLog);
}

int cutoffBreakpointPosition (int index, int onsetPeak, double sampleRate)
{
    const auto& breakpoint = cutoffBreakpoints.at (static_cast<size_t> (index));
    // The offsets are stated at 48 kHz and shrink as the rate grows.
    return static_cast<int> (std::floor ((48000.0 / sampleRate) * breakpoint.offset)) + onsetPeak;
}

int cutoffCurveLength (int onsetPeak, double sampleRate, int regionLength)
{
    const auto last = static_cast<int> (cutoffBreakpoints.size()) - 1;
    // The length is one past the last breakpoint's index, so the curve reaches its final value
    // inside the table.
    return std::max (regionLength, cutoffBreakpointPosition (last, onsetPeak, sampleRate) + 1);
}

std::vector<double> buildCutoffCurve (int onsetPeak, double sampleRate, bool sensitivityEnabled,
                                      const Envelope& sensitivity)
{
    std::vector<EnvelopeSegment> segments;
    segments.reserve (cutoffBreakpoints.size());

    for (size_t i = 0; i < cutoffBreakpoints.size(); ++i)
        segments.push_back ({ cutoffBreakpointPosition (static_cast<int> (i), onsetPeak, sampleRate),
                              frequencyToCutoffPosition (cutoffBreakpoints[i].frequency), 0.0 });

    Envelope curve;
    // The curve gets the sensitivity table's length because bendEnvelope throws on unequal
    // lengths. Envelope clamps breakpoints past the end to the last index. Before the first
    // breakpoint it holds the first value, and after the last it holds the last value.
    curve.set (sensitivity.getLength(), 0.0, 1.0, segments);

    auto positions = sensitivityEnabled ? bendEnvelope (curve.values, 0.0, 1.0, sensitivity.values,
                                                        sensitivity.minValue, sensitivity.maxValue)
                                        : std::move (curve.values);

    // Runs of equal positions (the curve is flat before the first breakpoint and after the
    // last) convert once.
    double lastPosition = 0.0, lastFrequency = cutoffPositionToFrequency (0.0);

    for (auto& position : positions)
    {
        // The negated equality test also treats a NaN position as new every time, since NaN never
        // compares equal.
        if (! (position == lastPosition))
        {
            lastPosition = position;
            lastFrequency = cutoffPositionToFrequency (position);
        }

        position = lastFrequency;
    }

    return positions;
}
