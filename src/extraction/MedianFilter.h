#pragma once

#include <vector>

// Running median with zeros beyond both ends of the data. The window length is made odd
// and no longer than the data allows: w = min(windowLength, n - 1), minus one when even,
// and at least 1 (a window of one value returns the data itself).
void medianFilter (const std::vector<float>& input, std::vector<float>& output, int windowLength);

// The same, keeping its sorted window in the caller's scratch vector so that repeated
// calls do not allocate. input and output hold numValues values each and must not overlap.
void medianFilter (const float* input, int numValues, float* output, int windowLength,
                   std::vector<float>& scratch);

// The odd window length that the running median uses for numValues values.
int medianWindowLength (int numValues, int windowLength) noexcept;
