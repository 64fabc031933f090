/*
 * Smooths and extends lists of half-period lengths, measured in samples. smoothHalfPeriods blends
 * a five-point moving mean into the values after an onset, with a quadratic fade-in.
 * appendMeanHalfPeriods pads a list with the mean of its last two values.
 * smoothHalfPeriodsAfterOnset builds window and weight functors from the list's cumulative end
 * positions and runs averageHalfPeriodsVariable, whose window length and neighbour weight for each
 * element both come from those functors. Positions are counted in samples from the start of the
 * first half-period.
 */
#include "extraction/HalfPeriods.h"

#include "extraction/RaisedCosineRamp.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

void smoothHalfPeriods (std::vector<int>& halfPeriods, int onset, double rateFactor)
{
    const auto n = halfPeriods.size();

    if (n < 2)
        throw std::out_of_range ("smoothHalfPeriods needs at least two half-periods");

    // Lists of two to four are left unchanged, since the mean needs two neighbours on each side of
    // every index it changes.
    if (n < 5)
        return;

    auto& h = halfPeriods;

    // Five-point means of the half-periods that start after the onset.
    std::vector<float> means (h.begin(), h.end());
    long long start = static_cast<long long> (h[0]) + h[1];

    for (size_t j = 2; j + 2 < n; ++j)
    {
        if (start > onset)
            means[j] = static_cast<float> ((h[j - 2] + h[j - 1] + h[j] + h[j + 1] + h[j + 2]) / 5);

        start += h[j];
    }

    // Blend them in, fading in quadratically over the first 3000 samples at 44.1 kHz.
    const auto fadeLength = static_cast<std::int64_t> (3000.0 * rateFactor);
    const auto fadeSquared = static_cast<float> (fadeLength * fadeLength);
    std::int64_t position = static_cast<std::int64_t> (h[0]) + h[1];

    for (size_t k = 2; k + 2 < n; ++k)
    {
        auto weight = 1.0f;

        if (position > onset)
        {
            const auto centre = position + h[k] / 2;

            if (centre < fadeLength)
                weight = static_cast<float> (centre * centre) / fadeSquared;
        }

        const auto difference = static_cast<int> (means[k] - static_cast<float> (h[k]));
        h[k] = static_cast<int> (static_cast<float> (difference) * weight + static_cast<float> (h[k]));
        // position advances by the updated value, so later positions follow the smoothed list,
        // while the means stay those of the original list.
        position += h[k];
    }
}

int appendMeanHalfPeriods (std::vector<int>& halfPeriods, int count)
{
    const auto n = halfPeriods.size();

    if (n < 2)
        throw std::out_of_range ("appendMeanHalfPeriods needs at least two half-periods");

    // Truncated: last values 21 and 22 give 21. The mean is returned even when count is zero or
    // negative and nothing is appended.
    const auto mean = static_cast<int> ((static_cast<long long> (halfPeriods[n - 1]) + halfPeriods[n - 2]) / 2);

    if (count > 0)
        halfPeriods.insert (halfPeriods.end(), static_cast<size_t> (count), mean);

    return mean;
}

std::vector<int> cumulativeSum (const std::vector<int>& values)
{
    std::vector<int> sums (values.size());
    int sum = 0;

    for (size_t i = 0; i < values.size(); ++i)
    {
        sum += values[i];
        // sums[i] is the end position, in samples, of half-period i.
        sums[i] = sum;
    }

    return sums;
}

std::vector<int> smoothHalfPeriodsAfterOnset (const std::vector<int>& halfPeriods, int onset, int sampleRate,
                                              double factor)
{
    // These are 100 ms and onset + 220 ms in samples: at 44100 Hz, 4410 and onset + 9702.
    const auto rampLength = static_cast<int> (static_cast<std::int64_t> (sampleRate) * 100 / 1000);
    const auto rampStart = static_cast<int> (onset + static_cast<std::int64_t> (sampleRate) * 220 / 1000);
    const auto endPositions = cumulativeSum (halfPeriods);

    return averageHalfPeriodsVariable (halfPeriods,
                                       halfPeriodWindowLength { rampLength, rampStart, endPositions, factor },
                                       halfPeriodSmoothingWeight { rampLength, rampStart, endPositions, factor });
}

std::vector<int> averageHalfPeriodsVariable (const std::vector<int>& halfPeriods,
                                             HalfPeriodWindowFunction windowFunction,
                                             HalfPeriodWeightFunction weightFunction)
{
    if (! windowFunction || ! weightFunction)
        throw std::bad_function_call();

    const auto n = static_cast<int> (halfPeriods.size());
    std::vector<int> averaged (halfPeriods.size());

    for (int j = 0; j < n; ++j)
    {
        const auto value = halfPeriods[static_cast<size_t> (j)];
        const auto x = static_cast<double> (value);
        const auto window = windowFunction (value, j);

        // A negative window would give a negative divisor; it counts as no window.
        const auto nonNegative = std::max (0, window);
        // An even length is widened to the next odd one so that the window is centred on j: 0
        // gives 1, and 4 gives 5.
        const auto length = nonNegative % 2 == 1 ? nonNegative : nonNegative + 1;
        const auto half = length / 2;

        int sum = 0;

        for (int k = j - half; k <= j + half; ++k)
        {
            // Indices past either end repeat the first or the last value.
            const auto neighbour = halfPeriods[static_cast<size_t> (std::clamp (k, 0, n - 1))];
            const auto weight = weightFunction (j, window, k);
            // Each term mixes the element's own value with a neighbour by weight, truncated to int
            // as it is added. Example: for values {10, 20, 30}, window 3 and weight 1 at j = 1,
            // the sum is 60 and the result 20; a weight of 0 gives back the value itself.
            sum = static_cast<int> (sum + (1.0 - weight) * x + weight * neighbour);
        }

        averaged[static_cast<size_t> (j)] = sum / length;
    }

    return averaged;
}

int halfPeriodWindowLength::operator() (int, int index) const
{
    const auto ramp = raisedCosineRamp (endPositions.at (static_cast<size_t> (index)), rampStart, rampLength);
    // The value argument is unused. Example: factor 2 and a ramp of 1 give 6, which is then
    // widened to a 7-element window.
    return static_cast<int> (3.0 * factor * ramp);
}

double halfPeriodSmoothingWeight::operator() (int index, int, int) const
{
    // Only the element's own end position matters; the window length and neighbour index are
    // ignored. at throws if index is past the end of endPositions.
    return raisedCosineRamp (endPositions.at (static_cast<size_t> (index)), rampStart, rampLength);
}
