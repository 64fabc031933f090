#include "extraction/MedianFilter.h"

#include <algorithm>

namespace
{
// Replaces one occurrence of leaving by entering in an ascending window, keeping it sorted:
// one removal and one insertion, shifting only the values that lie between the two.
void replaceSorted (std::vector<float>& window, float leaving, float entering) noexcept
{
    const auto size = static_cast<std::ptrdiff_t> (window.size());
    auto pos = std::lower_bound (window.begin(), window.end(), leaving) - window.begin();

    // Only a NaN in the data can leave the value unfound; stay inside the window then.
    pos = std::min (pos, size - 1);

    if (entering > leaving)
    {
        while (pos + 1 < size && window[static_cast<std::size_t> (pos + 1)] < entering)
        {
            window[static_cast<std::size_t> (pos)] = window[static_cast<std::size_t> (pos + 1)];
            ++pos;
        }
    }
    else if (entering < leaving)
    {
        while (pos > 0 && window[static_cast<std::size_t> (pos - 1)] > entering)
        {
            window[static_cast<std::size_t> (pos)] = window[static_cast<std::size_t> (pos - 1)];
            --pos;
        }
    }

    window[static_cast<std::size_t> (pos)] = entering;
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
