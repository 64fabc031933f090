#pragma once

#include <functional>
#include <vector>

// Half-period lists: lengths in samples of the successive half-periods of the fundamental.

void smoothHalfPeriods (std::vector<int>& halfPeriods, int onset, double rateFactor);
int appendMeanHalfPeriods (std::vector<int>& halfPeriods, int count);
std::vector<int> cumulativeSum (const std::vector<int>& values);
std::vector<int> smoothHalfPeriodsAfterOnset (const std::vector<int>& halfPeriods, int onset, int sampleRate,
                                              double factor);

using HalfPeriodWindowFunction = std::function<int (int value, int index)>;
using HalfPeriodWeightFunction = std::function<double (int index, int windowLength, int neighbourIndex)>;

std::vector<int> averageHalfPeriodsVariable (const std::vector<int>& halfPeriods,
                                             HalfPeriodWindowFunction windowFunction,
                                             HalfPeriodWeightFunction weightFunction);

// The window and weight of the averaging after the onset: both follow a raised-cosine ramp
// over the end positions of the half-periods.
struct halfPeriodWindowLength
{
    int rampLength = 0;
    int rampStart = 0;
    std::vector<int> endPositions;
    double factor = 2.0;

    int operator() (int value, int index) const;
};

struct halfPeriodSmoothingWeight
{
    int rampLength = 0;
    int rampStart = 0;
    std::vector<int> endPositions;
    double factor = 2.0;

    double operator() (int index, int windowLength, int neighbourIndex) const;
};
