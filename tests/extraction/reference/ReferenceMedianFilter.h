#pragma once

#include <algorithm>
#include <vector>

// The straightforward running median: a freshly filled window per position, zeros beyond
// both ends, the middle value found by a partial sort. The window length is
// min(windowLength, n - 1), minus one when even, and at least 1.
namespace reference
{
inline std::vector<float> medianFilter (const std::vector<float>& input, int windowLength)
{
    const auto n = static_cast<long long> (input.size());
    long long w = std::min<long long> (windowLength, n - 1);

    if (w % 2 == 0)
        --w;

    w = std::max<long long> (w, 1);
    const long long half = (w - 1) / 2;

    std::vector<float> output (input.size());
    std::vector<float> window (static_cast<std::size_t> (w));

    for (long long i = 0; i < n; ++i)
    {
        for (long long k = 0; k < w; ++k)
        {
            const long long source = i - half + k;
            window[static_cast<std::size_t> (k)] = (source >= 0 && source < n) ? input[static_cast<std::size_t> (source)] : 0.0f;
        }

        std::nth_element (window.begin(), window.begin() + half, window.end());
        output[static_cast<std::size_t> (i)] = window[static_cast<std::size_t> (half)];
    }

    return output;
}
}
