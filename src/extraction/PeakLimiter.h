#pragma once

#include <vector>

// The input times a smoothed gain that brings its windowed peaks down to the threshold.
// Each hop starts a window whose peak holds until the next hop: a look-ahead of up to
// windowLength samples. Times in seconds, lengths in samples.
std::vector<double> limiterGainEnvelope (const std::vector<double>& input, double thresholdDecibels,
                                         double riseTime, double fallTime, double sampleRate,
                                         int windowLength, int hopLength);
