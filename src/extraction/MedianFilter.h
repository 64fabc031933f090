#pragma once

#include <cstddef>
#include <vector>

// Running median with zeros beyond both ends of the data. The window length is made odd
// and no longer than the data allows: w = min(windowLength, n - 1), minus one when even,
// and at least 1 (a window of one value returns the data itself).
void medianFilter (const std::vector<float>& input, std::vector<float>& output, int windowLength);

// The same, keeping its working memory in the caller's scratch vector so that repeated
// calls do not allocate. input and output hold numValues values each and must not overlap.
void medianFilter (const float* input, int numValues, float* output, int windowLength,
                   std::vector<float>& scratch);

// The running median of up to maxSequencesSideBySide sequences of numValues values at once,
// each with the results of medianFilter: value i of sequence s is input[i * inputStride + s],
// its median goes to output[i * outputStride + s]. The sequences are stepped side by side in
// SIMD lanes, without a branch that depends on the data. widestLanes (4, 8 or 16) limits the
// lanes of one instruction, where the processor has wider ones; the results are the same.
constexpr int maxSequencesSideBySide = 16;

void medianFilterSideBySide (const float* input, std::size_t inputStride, float* output, std::size_t outputStride,
                             int numSequences, int numValues, int windowLength, std::vector<float>& scratch,
                             int widestLanes = maxSequencesSideBySide);

// The odd window length that the running median uses for numValues values.
int medianWindowLength (int numValues, int windowLength) noexcept;
