/*
 * Builds curves for a re-synthesised tone from a list of half-period lengths in samples. Step
 * changes of a per-sample curve at half-period boundaries become raised-cosine transitions that
 * never overlap. One amplitude per half-period is measured on channel 0, smoothed and attenuated
 * in place. A per-sample amplitude curve is crossfaded and faded out after the last measured
 * half-period. averageWithWindows is a centred moving average whose length each sample chooses,
 * here from a frequency curve.
 */
#include "extraction/ResynthesisCurves.h"

#include "extraction/RaisedCosineRamp.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_map>

namespace
{
using Index = long long;

// The weight of the second value in cosineInterpolate at x.
double cosineWeight (double x)
{
    return (1.0 - std::cos (juce::MathConstants<double>::pi * x)) / 2.0;
}

// Negative indices wrap to huge values and so fail the range test of at().
std::size_t toIndex (Index i) noexcept { return static_cast<std::size_t> (i); }

// The raised-cosine transitions at the boundaries 1 .. lastBoundary of a half-period list.
// Each transition takes at most half of the half-period after its boundary and never
// reaches back into the previous transition.
void crossfadeBoundaries (const std::vector<int>& halfPeriods, std::vector<double>& curve, Index lastBoundary)
{
    // carry is how far the next transition may reach back before its boundary, which is what the
    // previous half-period has left after its own transition. E.g. half-periods 100, 60, 80:
    // boundary 100 gets span min(50, 30) = 30 and blends samples 70..129; carry becomes 30, so
    // boundary 160 gets span min(30, 40) = 30 and blends 130..189.
    Index carry = halfPeriods.at (0) / 2;
    Index boundary = halfPeriods.at (0);
    std::unordered_map<Index, std::vector<double>> weightsBySpan;

    for (Index i = 1; i <= lastBoundary; ++i)
    {
        const Index length = halfPeriods.at (toIndex (i));
        const Index span = std::min (carry, length / 2);
        carry = length - span;

        const Index lo = boundary - span;
        const Index hi = boundary + span - 1;
        const Index count = 2 * span - 1;

        // A span of 0 makes count -1 and leaves that boundary as a step.
        if (count >= 1)
        {
            // Both ends are read before any write; weights 0 at k = 0 and 1 at k = count keep them
            // as they are.
            const double left = curve.at (toIndex (lo));
            const double right = curve.at (toIndex (hi));

            // The weights depend on the span alone, and spans repeat from one half-period to
            // the next: each span's weights are worked out once.
            auto& weights = weightsBySpan[count];

            if (weights.empty())
                for (Index k = 0; k <= count; ++k)
                    weights.push_back (cosineWeight (static_cast<float> (k) / static_cast<float> (count)));

            for (Index k = 0; k <= count; ++k)
            {
                const double c = weights[toIndex (k)];
                curve.at (toIndex (lo + k)) = (1.0 - c) * left + c * right;
            }
        }

        boundary += length;
    }
}

// The samples [start, start + length) of a channel of numSamples samples, cut to the channel.
struct Segment
{
    int start = 0;
    int length = 0;
};

// A negative length counts as 0, and both ends are clamped: start -5, length 10 in 100 samples
// gives {0, 5}, and start 95 gives {95, 5}.
Segment clipToChannel (Index start, Index length, int numSamples) noexcept
{
    const Index from = std::clamp<Index> (start, 0, numSamples);
    const Index to = std::clamp<Index> (start + std::max<Index> (length, 0), from, numSamples);
    return { static_cast<int> (from), static_cast<int> (to - from) };
}

float peakMagnitude (const juce::AudioBuffer<float>& buffer, Segment segment)
{
    return segment.length > 0 ? buffer.getMagnitude (0, segment.start, segment.length) : 0.0f;
}

void requireChannel (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 1)
        throw std::out_of_range ("The buffer has no channel to measure");
}
// averageCurveVariable with the window function's own type, so that a known one is inlined.
template <typename WindowFunction>
std::vector<double> averageWithWindows (const std::vector<double>& curve, WindowFunction&& windowFunction)
{
    const auto n = static_cast<Index> (curve.size());
    std::vector<double> output (curve.size());

    // Running sums, so that a window of any length costs two reads. The extended precision
    // keeps the differences as exact as a direct sum in double precision.
    std::vector<long double> prefix (curve.size() + 1, 0.0L);
    for (Index k = 0; k < n; ++k)
        prefix[toIndex (k + 1)] = prefix[toIndex (k)] + static_cast<long double> (curve[toIndex (k)]);

    for (Index i = 0; i < n; ++i)
    {
        const int w = std::max (0, windowFunction (curve[toIndex (i)], static_cast<int> (i)));
        // A negative length counts as 0, and an even one grows by one so that the window stays
        // centred on i: 4 becomes 5, with 2 entries on each side, and 0 becomes 1, which copies
        // the entry.
        const Index length = (w % 2 == 1) ? w : static_cast<Index> (w) + 1;
        const Index half = length / 2;

        if (length == 1)
        {
            output[toIndex (i)] = curve[toIndex (i)];
            continue;
        }

        // E.g. n = 10, i = 1, length 5: from -1 and to 3, so one position lies before the start.
        // The sum is entries 0..3 plus curve[0] once more, divided by 5.
        const Index from = i - half;
        const Index to = i + half;

        // Positions beyond either end read the end entry.
        const Index before = std::max<Index> (0, -from);
        const Index after = std::max<Index> (0, to - (n - 1));
        const Index innerFrom = std::max<Index> (from, 0);
        const Index innerTo = std::min<Index> (to, n - 1);

        long double sum = prefix[toIndex (innerTo + 1)] - prefix[toIndex (innerFrom)];

        // No position beyond an end adds nothing, unless that end's entry is not finite
        // (0 times it is NaN).
        if (before != 0 || ! std::isfinite (curve.front()))
            sum += static_cast<long double> (before) * curve.front();

        if (after != 0 || ! std::isfinite (curve.back()))
            sum += static_cast<long double> (after) * curve.back();

        output[toIndex (i)] = static_cast<double> (sum / static_cast<long double> (length));
    }

    return output;
}
}

void crossfadeAtBoundaries (const std::vector<int>& halfPeriods, std::vector<double>& curve)
{
    // These probes make a list shorter than two entries, or a curve too short to reach these
    // points, throw std::out_of_range before the curve changes.
    const Index first = halfPeriods.at (0);
    const Index second = halfPeriods.at (1);
    (void) curve.at (toIndex (first / 2));
    (void) curve.at (toIndex (first + second / 2));

    // Boundaries 1 to size - 2 are crossfaded, so the boundary before the last half-period keeps
    // its step and a two-entry list changes nothing.
    crossfadeBoundaries (halfPeriods, curve, static_cast<Index> (halfPeriods.size()) - 2);
}

std::vector<double> averageCurveVariable (const std::vector<double>& curve, CurveWindowFunction windowFunction)
{
    return averageWithWindows (curve, windowFunction);
}

int frequencyWindowLength::operator() (double frequency, int index) const
{
    const double position = static_cast<double> (index);
    const double ramp = raisedCosineRamp (position, rampStart, rampLength);
    // Frequencies below 20 Hz count as 20 Hz. E.g. 48000 Hz and 60 Hz give 800 samples; factor 2
    // at ramp 0.5 keeps 800. Before rampStart the window is 0.
    const auto periodLength = static_cast<int> (sampleRate / std::max (20.0, frequency));
    return static_cast<int> (periodLength * factor * ramp);
}

std::vector<double> averageFrequencyAfterOnset (const std::vector<double>& curve, int onset, int sampleRate,
                                                double factor)
{
    frequencyWindowLength window;
    // At 48000 Hz the ramp starts 10560 samples after the onset and lasts 4800, so windows grow
    // from nothing 220 ms after the onset to full length at 320 ms.
    window.rampLength = sampleRate * 100 / 1000;
    window.rampStart = onset + sampleRate * 220 / 1000;
    window.sampleRate = sampleRate;
    window.factor = factor;
    return averageWithWindows (curve, window);
}

std::vector<double> measureCycleAmplitudes (const juce::AudioBuffer<float>& buffer,
                                            const std::vector<int>& halfPeriods, int skipCount,
                                            double rateFactor)
{
    const Index first = halfPeriods.at (0);
    requireChannel (buffer);

    const int numSamples = buffer.getNumSamples();
    // The last skipCount half-periods are not measured. The first amplitude is always returned, as
    // the plain peak of the first half-period.
    const Index measured = static_cast<Index> (halfPeriods.size()) - skipCount;
    const double shortLength = 40.0 * rateFactor;

    std::vector<double> amplitudes;
    amplitudes.reserve (static_cast<std::size_t> (std::max<Index> (measured, 1)));
    amplitudes.push_back (peakMagnitude (buffer, clipToChannel (0, first, numSamples)));

    Index position = first;

    for (Index i = 1; i < measured; ++i)
    {
        const Index length = halfPeriods.at (toIndex (i));

        // A half-period that runs past the buffer is measured on the last samples before
        // its final one; anything still outside the buffer is left out.
        const Index start = (position + length < numSamples - 1) ? position : numSamples - length - 1;
        // E.g. 1000 samples, position 950 and length 80 give start 919 and the segment 919..998.
        const auto segment = clipToChannel (start, length, numSamples);

        double amplitude = 0.0;

        if (segment.length > 0)
        {
            const float peak = std::min (peakMagnitude (buffer, segment), 1.0f);
            const float meanBased = std::min (peak, meanAbsolute (buffer, segment.start, segment.length) / 0.637f);
            // Short half-periods lean on the peak: with shortLength 40 and a length of 20, the
            // weight is 0.25, so the amplitude is 0.75 of the peak plus 0.25 of the mean-based
            // value. From 40 samples on, the two count equally.
            const double weight = shortLength > static_cast<double> (length)
                                      ? 0.5 * static_cast<double> (length) / shortLength
                                      : 0.5;
            amplitude = std::abs ((1.0 - weight) * peak + weight * meanBased);
        }

        amplitudes.push_back (amplitude);
        position += length;
    }

    return amplitudes;
}

void smoothCycleAmplitudes (std::vector<double>& amplitudes, const std::vector<int>& halfPeriods,
                            double rateFactor)
{
    // Each inner amplitude moves towards the mean of itself and its neighbours, and its left
    // neighbour is already smoothed. The weight grows with the square of the centre position: at
    // rateFactor 1, a centre at 1500 gives 0.25, so 0.2, 0.8, 0.5 turn the middle into 0.725. The
    // ends never change.
    const auto fadeLength = static_cast<Index> (3000.0 * rateFactor);
    Index position = halfPeriods.at (0);

    for (Index i = 1; i + 1 < static_cast<Index> (amplitudes.size()); ++i)
    {
        auto& a = amplitudes;
        const double mean = (a[toIndex (i)] + a[toIndex (i - 1)] + a[toIndex (i + 1)]) / 3.0;
        const Index length = halfPeriods.at (toIndex (i));
        const Index centre = position + length / 2;
        const float weight = centre < fadeLength
                                 ? static_cast<float> (centre * centre) / static_cast<float> (fadeLength * fadeLength)
                                 : 1.0f;
        a[toIndex (i)] += weight * (mean - a[toIndex (i)]);
        position += length;
    }
}

void attenuateLongHalfPeriods (const std::vector<int>& halfPeriods, std::vector<double>& amplitudes,
                               double rateFactor)
{
    const auto limit = static_cast<Index> (1200.0 * rateFactor);

    for (std::size_t i = 0; i < halfPeriods.size(); ++i)
    {
        const Index length = halfPeriods[i];

        // An amplitude scales by the square of limit / length: at rateFactor 1, a half-period of
        // 2400 samples keeps a quarter of its amplitude.
        if (length > limit)
            amplitudes.at (i) *= static_cast<double> (limit * limit) / static_cast<double> (length * length);
    }
}

void expandAmplitudeCurve (const std::vector<int>& halfPeriods, std::vector<double>& amplitudeCurve,
                           int skipCount)
{
    (void) halfPeriods.at (0);

    const Index lastMeasured = static_cast<Index> (halfPeriods.size()) - skipCount - 1;
    crossfadeBoundaries (halfPeriods, amplitudeCurve, lastMeasured);

    Index releaseStart = 0;
    for (Index i = 0; i <= lastMeasured; ++i)
        releaseStart += halfPeriods.at (toIndex (i));

    const auto length = static_cast<Index> (amplitudeCurve.size());

    if (length > releaseStart)
    {
        // The rest of the curve falls from the value just before releaseStart with a raised
        // cosine: with 60 samples left, k = 0 keeps that value and k = 30 halves it.
        const Index fadeLength = length - releaseStart;
        const double from = amplitudeCurve.at (toIndex (releaseStart - 1));

        for (Index k = 0; k < fadeLength; ++k)
        {
            const float fraction = static_cast<float> (k) / static_cast<float> (fadeLength);
            const double w = (1.0 - std::cos (juce::MathConstants<double>::pi * fraction)) / 2.0;
            amplitudeCurve[toIndex (releaseStart + k)] = (1.0 - w) * from;
        }
    }
}

bool polarityMatches (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& sine,
                      int sampleRate)
{
    if (reference.getNumChannels() < 1 || sine.getNumChannels() < 1)
        return true;

    // Signs are compared over at most the first 200 ms (9600 samples at 48000 Hz), with zero
    // counted as positive. A tie, an empty range or a missing channel counts as a match.
    const Index window = static_cast<Index> (sampleRate) * 200 / 1000;
    const auto n = static_cast<int> (std::max<Index> (0, std::min<Index> ({ reference.getNumSamples(),
                                                                           sine.getNumSamples(), window })));

    const float* r = reference.getReadPointer (0);
    const float* s = sine.getReadPointer (0);
    int agree = 0;

    for (int i = 0; i < n; ++i)
        if ((r[i] < 0.0f) == (s[i] < 0.0f))
            ++agree;

    return agree >= n - agree;
}

double angularStep (double frequency, double sampleRate)
{
    // E.g. 100 Hz at 48000 Hz advances the phase by about 0.01309 radians per sample.
    return frequency / sampleRate * juce::MathConstants<double>::twoPi;
}

float meanAbsolute (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    requireChannel (buffer);

    // An empty span, or one outside the buffer, throws std::out_of_range.
    if (count < 1 || start < 0 || static_cast<Index> (start) + count > buffer.getNumSamples())
        throw std::out_of_range ("The measured range lies outside the buffer");

    const float* samples = buffer.getReadPointer (0, start);
    float sum = 0.0f;

    for (int i = 0; i < count; ++i)
        sum += std::abs (samples[i]);

    return sum / static_cast<float> (count);
}

double cosineInterpolate (double a, double b, double x)
{
    const double c = cosineWeight (x);
    return (1.0 - c) * a + c * b;
}
