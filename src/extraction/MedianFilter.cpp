#include "extraction/MedianFilter.h"

#include <algorithm>

namespace
{
// Number of window values below v: branch-free, so that the data's order costs no
// mispredicted jumps, and simple enough for the compiler to vectorise.
// The count is 32-bit so that four comparisons fit one vector.
inline std::ptrdiff_t countBelow (const float* window, int size, float v) noexcept
{
    int count = 0;

    for (int k = 0; k < size; ++k)
        count += window[k] < v ? 1 : 0;

    return count;
}

// Replaces one occurrence of leaving by entering in an ascending window, keeping it sorted:
// one removal and one insertion, moving only the values that lie between the two.
void replaceSorted (std::vector<float>& sorted, float leaving, float entering) noexcept
{
    float* window = sorted.data();
    const auto size = static_cast<int> (sorted.size());

    // The first occurrence of leaving. The clamps only matter for NaN data, which has no
    // order; they keep every access inside the window.
    const auto from = std::min<std::ptrdiff_t> (countBelow (window, size, leaving), size - 1);

    if (entering > leaving)
    {
        const auto to = std::clamp<std::ptrdiff_t> (countBelow (window, size, entering) - 1, from, size - 1);
        std::copy (window + from + 1, window + to + 1, window + from);
        window[to] = entering;
    }
    else
    {
        const auto to = std::clamp<std::ptrdiff_t> (countBelow (window, size, entering), 0, from);
        std::copy_backward (window + to, window + from, window + from + 1);
        window[to] = entering;
    }
}
}

int medianWindowLength (int numValues, int windowLength) noexcept
{
    int w = std::min (windowLength, numValues - 1);

    if (w % 2 == 0)
        --w;

    return std::max (w, 1);
}

void medianFilter (const float* input, int numValues, float* output, int windowLength,
                   std::vector<float>& scratch)
{
    if (numValues <= 0)
        return;

    const int w = medianWindowLength (numValues, windowLength);
    const int half = (w - 1) / 2;
    const auto valueAt = [input, numValues] (long long k) { return (k >= 0 && k < numValues) ? input[k] : 0.0f; };

    scratch.resize (static_cast<std::size_t> (w));

    for (int k = 0; k < w; ++k)
        scratch[static_cast<std::size_t> (k)] = valueAt (static_cast<long long> (k) - half);

    std::sort (scratch.begin(), scratch.end());
    output[0] = scratch[static_cast<std::size_t> (half)];

    for (int i = 1; i < numValues; ++i)
    {
        replaceSorted (scratch, valueAt (static_cast<long long> (i) - 1 - half), valueAt (static_cast<long long> (i) + half));
        output[i] = scratch[static_cast<std::size_t> (half)];
    }
}

void medianFilter (const std::vector<float>& input, std::vector<float>& output, int windowLength)
{
    std::vector<float> scratch;

    if (&input == &output)
    {
        const auto copy = input;
        medianFilter (copy, output, windowLength);
        return;
    }

    output.resize (input.size());
    medianFilter (input.data(), static_cast<int> (input.size()), output.data(), windowLength, scratch);
}
