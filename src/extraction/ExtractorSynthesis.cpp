/*
 * Turns a list of half-period lengths into per-sample frequency curves and renders a sine from
 * such a curve into tonalBuffer. halfPeriodsToFrequency holds each half-period's frequency flat
 * for its whole length. smoothFrequencyCurve starts from that step curve and overwrites a window
 * around each boundary between half-periods with an eased transition. synthesizeSine accumulates a
 * phase per sample from the curve, takes all the sines in one batch through sinAsFloat and scales
 * them by a per-sample amplitude curve. All three read the sample rate from fileSampleRate.
 */
#include "extraction/Extractor.h"

#include "extraction/HalfPeriods.h"
#include "extraction/LibraryExactTrigonometry.h"
#include "extraction/ResynthesisCurves.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace
{
// sr / (2h): a full period is two half-periods. Kept in this form and order so that
// every stage computes the same value for the same half-period.
double halfPeriodFrequency (double sampleRate, int halfPeriod)
{
    // Example: at 44100 Hz a half-period of 10 samples gives 1000 / ((1000 / 44100) * 20) = 2205
    // Hz.
    return 1000.0 / ((1000.0 / sampleRate) * halfPeriod * 2);
}

// The cubic Bézier with control values f0, f0, f1, f1 at t, by de Casteljau.
double easeBetween (double f0, double f1, double t)
{
    const auto lerp = [t] (double a, double b) { return a + (b - a) * t; };
    const double a = lerp (f0, f0), b = lerp (f0, f1), c = lerp (f1, f1);
    const double d = lerp (a, b), e = lerp (b, c);
    // The result equals f0 + (f1 - f0)(3t^2 - 2t^3): f0 at t = 0, f1 at t = 1 and the midpoint at
    // t = 0.5, with zero slope at both ends.
    return lerp (d, e);
}

std::size_t toIndex (long long i) noexcept { return static_cast<std::size_t> (i); }
}

std::vector<double> Extractor::halfPeriodsToFrequency (const std::vector<int>& halfPeriods) const
{
    const double sampleRate = fileSampleRate.load();

    // Negative lengths count as zero, so the reserve matches exactly the samples that the next
    // loop inserts.
    long long total = 0;
    for (const int length : halfPeriods)
        total += std::max (length, 0);

    std::vector<double> curve;
    curve.reserve (static_cast<std::size_t> (total));

    for (const int length : halfPeriods)
        if (length > 0)
            curve.insert (curve.end(), static_cast<std::size_t> (length), halfPeriodFrequency (sampleRate, length));

    return curve;
}

std::vector<double> Extractor::smoothFrequencyCurve (const std::vector<int>& halfPeriods) const
{
    (void) halfPeriods.at (0);

    const double sampleRate = fileSampleRate.load();
    const auto boundaries = cumulativeSum (halfPeriods);
    auto curve = halfPeriodsToFrequency (halfPeriods);

    long long previousEnd = 0;

    for (std::size_t i = 0; i + 1 < halfPeriods.size(); ++i)
    {
        const long long boundary = boundaries.at (i);
        const long long room = 2 * (boundary - previousEnd);
        // Half of the next half-period, capped by twice the gap since the previous transition
        // ended, then truncated. Example for {10, 20, 30} at 44.1 kHz: boundary 10, room 2 * (10 -
        // 0) = 20 and span 10, so samples 0..18 ease from 2205 to 1102.5 Hz; then boundary 30,
        // room 2 * (30 - 19) = 22 and span 11, so samples 19..39 ease.
        const auto span = static_cast<long long> (static_cast<double> (std::min<long long> (halfPeriods[i + 1], room)) * 0.5);

        // A one-sample half-period gets no transition, but its boundary still becomes the start of
        // the gap that limits the next room.
        if (halfPeriods[i] == 1)
        {
            previousEnd = boundary;
            continue;
        }

        const double from = halfPeriodFrequency (sampleRate, halfPeriods[i]);
        const double to = halfPeriodFrequency (sampleRate, halfPeriods[i + 1]);
        const long long start = boundary - span;
        previousEnd = boundary + span - 1;

        for (long long j = start; j < previousEnd; ++j)
        {
            // t runs from 0 to just below 1. The sample at previousEnd keeps its step value and
            // marks where the next room is measured from.
            const double t = static_cast<double> (j - start) / static_cast<double> (previousEnd - start);
            curve.at (toIndex (j)) = easeBetween (from, to, t);
        }
    }

    return curve;
}

void Extractor::synthesizeSine (const std::vector<double>& frequencyCurve, const std::vector<double>& amplitudeCurve,
                                double initialPhase)
{
    const double sampleRate = fileSampleRate.load();
    const auto numSamples = static_cast<int> (frequencyCurve.size());

    if (tonalBuffer.getNumChannels() != 1 || tonalBuffer.getNumSamples() != numSamples)
        tonalBuffer.setSize (1, numSamples);

    // The buffer has already been resized at this point. A longer amplitude curve is accepted, and
    // its extra values are ignored.
    if (amplitudeCurve.size() < frequencyCurve.size())
        throw std::out_of_range ("synthesizeSine: the amplitude curve is shorter than the frequency curve");

    // The phases first, then their sines (rounded to float) all at once, then the amplitudes.
    std::vector<double> phases (static_cast<std::size_t> (numSamples));
    double phase = initialPhase;

    for (std::size_t i = 0; i < phases.size(); ++i)
    {
        // Each phase is stored before its own step is added, so sample 0 uses initialPhase and the
        // final step leaves an unused phase.
        phases[i] = phase;
        phase += angularStep (frequencyCurve[i], sampleRate);
    }

    float* out = tonalBuffer.getWritePointer (0);
    sinAsFloat (phases.data(), out, numSamples);

    for (int i = 0; i < numSamples; ++i)
        out[i] = static_cast<float> (static_cast<double> (out[i]) * amplitudeCurve[static_cast<std::size_t> (i)]);
}
