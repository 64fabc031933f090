#include "extraction/MedianFilter.h"

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZAZIROVIR_MEDIAN_SSE 1
#else
 #define ZAZIROVIR_MEDIAN_SSE 0
#endif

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

namespace
{
// The sorted window: one removal and one insertion per step. It copes with data that has no
// order (NaN), so it serves such data.
void medianBySortedWindow (const float* input, int numValues, float* output, int w, std::vector<float>& scratch)
{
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

// The largest window value below limit, or the smallest above it. A step that moves the
// median always has one.
float largestBelow (const float* window, int size, float limit) noexcept
{
    auto best = -std::numeric_limits<float>::infinity();
    int k = 0;

   #if ZAZIROVIR_MEDIAN_SSE
    const auto limits = _mm_set1_ps (limit);
    const auto none = _mm_set1_ps (best);
    auto bests = none;

    for (; k + 4 <= size; k += 4)
    {
        const auto x = _mm_loadu_ps (window + k);
        const auto below = _mm_cmplt_ps (x, limits);
        bests = _mm_max_ps (bests, _mm_or_ps (_mm_and_ps (below, x), _mm_andnot_ps (below, none)));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, bests);

    for (const auto lane : lanes)
        best = std::max (best, lane);
   #endif

    for (; k < size; ++k)
        if (window[k] < limit)
            best = std::max (best, window[k]);

    return best;
}

float smallestAbove (const float* window, int size, float limit) noexcept
{
    auto best = std::numeric_limits<float>::infinity();
    int k = 0;

   #if ZAZIROVIR_MEDIAN_SSE
    const auto limits = _mm_set1_ps (limit);
    const auto none = _mm_set1_ps (best);
    auto bests = none;

    for (; k + 4 <= size; k += 4)
    {
        const auto x = _mm_loadu_ps (window + k);
        const auto above = _mm_cmpgt_ps (x, limits);
        bests = _mm_min_ps (bests, _mm_or_ps (_mm_and_ps (above, x), _mm_andnot_ps (above, none)));
    }

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, bests);

    for (const auto lane : lanes)
        best = std::min (best, lane);
   #endif

    for (; k < size; ++k)
        if (window[k] > limit)
            best = std::min (best, window[k]);

    return best;
}

int countEqual (const float* window, int size, float value) noexcept
{
    int count = 0;

    for (int k = 0; k < size; ++k)
        count += window[k] == value ? 1 : 0;

    return count;
}

bool containsNaN (const float* values, int size) noexcept
{
    int count = 0;

    for (int k = 0; k < size; ++k)
        count += values[k] != values[k] ? 1 : 0;

    return count > 0;
}

// Tracks the median and how many window values lie below it and at most at it. A step
// removes one value and adds one, so the median's rank moves by at most one place: when it
// leaves [below, atMost), the median becomes the next smaller or larger value of the window,
// found by one pass over it.
void medianByRank (const float* input, int numValues, float* output, int w, std::vector<float>& scratch)
{
    const int half = (w - 1) / 2;
    const auto paddedSize = static_cast<std::size_t> (numValues) + static_cast<std::size_t> (2 * half);

    // Zeros stand for the positions outside the data; the window of step i starts at i.
    scratch.assign (paddedSize + static_cast<std::size_t> (w), 0.0f);
    std::copy (input, input + numValues, scratch.begin() + half);
    const float* padded = scratch.data();

    auto* first = scratch.data() + paddedSize;
    std::copy (padded, padded + w, first);
    std::nth_element (first, first + half, first + w);

    auto median = first[half];
    auto below = static_cast<int> (countBelow (padded, w, median));
    int atMost = below + countEqual (padded, w, median);
    output[0] = median;

    for (int i = 1; i < numValues; ++i)
    {
        const auto leaving = padded[i - 1];
        const auto entering = padded[i - 1 + w];
        below += (entering < median ? 1 : 0) - (leaving < median ? 1 : 0);
        atMost += (entering <= median ? 1 : 0) - (leaving <= median ? 1 : 0);

        const float* window = padded + i;

        if (below > half)
        {
            median = largestBelow (window, w, median);
            atMost = below;
            below -= countEqual (window, w, median);
        }
        else if (atMost <= half)
        {
            median = smallestAbove (window, w, median);
            below = atMost;
            atMost += countEqual (window, w, median);
        }

        output[i] = median;
    }
}
}

void medianFilter (const float* input, int numValues, float* output, int windowLength,
                   std::vector<float>& scratch)
{
    if (numValues <= 0)
        return;

    const int w = medianWindowLength (numValues, windowLength);

    if (w == 1)
    {
        std::copy (input, input + numValues, output);
        return;
    }

    if (containsNaN (input, numValues))
        medianBySortedWindow (input, numValues, output, w, scratch);
    else
        medianByRank (input, numValues, output, w, scratch);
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
