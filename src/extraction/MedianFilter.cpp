/*
 * Running medians of float sequences: each output value is the median of the w inputs centred on
 * it, w being the requested length made odd and at most numValues - 1 (but at least 1), with zeros
 * for positions outside the data. For one sequence, data with a NaN goes through a window kept
 * sorted by replaceSorted, and other data through rank tracking, where a WindowScanner pass finds
 * the next median whenever its rank leaves the counts of smaller and equal values.
 * medianFilterSideBySide runs the same rank tracking on interleaved sequences, four, eight or
 * sixteen per vector, after a partial sort gives each its first median. All working buffers live
 * in the caller's scratch vector.
 */
#include "extraction/MedianFilter.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <limits>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 // Every x86-64 processor has SSE2, so MSVC's 64-bit builds, which do not define __SSE2__, take
 // the four-lane path too.
 #define ZAZIROVIR_MEDIAN_SSE 1
#else
 #define ZAZIROVIR_MEDIAN_SSE 0
#endif

// Eight or sixteen lanes where the compiler can build them for AVX2 or AVX-512 and the
// processor has it.
#if ZAZIROVIR_MEDIAN_SSE && defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 // This switch also builds the sixteen-lane kernels; which of them runs is decided at run time.
 #define ZAZIROVIR_MEDIAN_AVX2 1
#else
 #define ZAZIROVIR_MEDIAN_AVX2 0
#endif

namespace
{
// Number of window values below v: branch-free, so that the data's order costs no
// mispredicted jumps, and simple enough for the compiler to vectorise.
// The count is 32-bit so that four comparisons fit one vector.
inline std::ptrdiff_t countValuesBelow (const float* window, int size, float v) noexcept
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
    const auto from = std::min<std::ptrdiff_t> (countValuesBelow (window, size, leaving), size - 1);

    // Example: window {1, 3, 5, 7}, leaving 3, entering 6. from is 1 and three values lie below 6,
    // so to is 2: the 5 moves down one slot and the 6 takes slot 2, giving {1, 5, 6, 7}.
    if (entering > leaving)
    {
        // The count below entering includes the leaving value itself, which is why one is taken
        // off: after the removal, entering belongs one slot lower. The clamp keeps to at or above
        // from, so the copy range is never reversed.
        const auto to = std::clamp<std::ptrdiff_t> (countValuesBelow (window, size, entering) - 1, from, size - 1);
        std::copy (window + from + 1, window + to + 1, window + from);
        window[to] = entering;
    }
    else
    {
        // Entering at or below leaving: the values from slot to up to from - 1 move up one place.
        // Example: {1, 3, 5, 7}, leaving 5, entering 2 gives from 2 and to 1, so 3 moves to slot 2
        // and 2 goes into slot 1, giving {1, 2, 3, 7}. When entering equals leaving, to equals
        // from and nothing moves.
        const auto to = std::clamp<std::ptrdiff_t> (countValuesBelow (window, size, entering), 0, from);
        std::copy_backward (window + to, window + from, window + from + 1);
        window[to] = entering;
    }
}
}

int medianWindowLength (int numValues, int windowLength) noexcept
{
    // Examples: 100 values with windowLength 8 give min (8, 99) = 8, made odd to 7; 5 values with
    // windowLength 9 give 4, then 3; a single value gives 0, then -1, raised to 1.
    int w = std::min (windowLength, numValues - 1);

    // An even length has no middle value, so it is shortened by one rather than lengthened, which
    // keeps it at most numValues - 1.
    if (w % 2 == 0)
        --w;

    // A length of 1 means no filtering: medianFilter then copies the input.
    return std::max (w, 1);
}

namespace
{
// The sorted window: one removal and one insertion per step. It copes with data that has no
// order (NaN), so it serves such data.
void medianBySortedWindow (const float* input, int numValues, float* output, int w, std::vector<float>& scratch)
{
    // half values lie on each side of the centre; output[i] is the value at sorted index half of
    // the window around input[i].
    const int half = (w - 1) / 2;
    // Positions outside the data read as zero. The index is long long so that i + half cannot
    // overflow int.
    const auto valueAt = [input, numValues] (long long k) { return (k >= 0 && k < numValues) ? input[k] : 0.0f; };

    scratch.resize (static_cast<std::size_t> (w));

    // The first window covers positions -half to half, the first half of them zeros.
    for (int k = 0; k < w; ++k)
        scratch[static_cast<std::size_t> (k)] = valueAt (static_cast<long long> (k) - half);

    // Sorted once in full; from then on replaceSorted keeps the order with one removal and one
    // insertion per step.
    std::sort (scratch.begin(), scratch.end());
    output[0] = scratch[static_cast<std::size_t> (half)];

    for (int i = 1; i < numValues; ++i)
    {
        // Moving the centre from i - 1 to i drops the value at i - 1 - half and takes in the one
        // at i + half.
        replaceSorted (scratch, valueAt (static_cast<long long> (i) - 1 - half), valueAt (static_cast<long long> (i) + half));
        output[i] = scratch[static_cast<std::size_t> (half)];
    }
}

// Passes over a window of w values: the next smaller or larger value than a limit, and
// counts. The last group of four lanes is masked, so a pass may read up to three values past
// the window (the caller's buffer has room for them) and no value is looked at twice.
class WindowScanner
{
public:
    // size is the window length w; every pass covers exactly size values from the pointer it is
    // given.
    explicit WindowScanner (int windowSize) : size (windowSize) {}

   #if ZAZIROVIR_MEDIAN_SSE
    // Largest window value strictly below limit, or -infinity when there is none.
    float largestBelow (const float* window, float limit) const noexcept
    {
        const auto limits = _mm_set1_ps (limit);
        const auto none = _mm_set1_ps (-std::numeric_limits<float>::infinity());
        auto best = none;

        forEachGroup (window, [&] (__m128 x, __m128 valid)
        {
            // Lanes past the window and values not below the limit are replaced by -infinity,
            // which never wins a maximum.
            const auto below = _mm_and_ps (_mm_cmplt_ps (x, limits), valid);
            best = _mm_max_ps (best, _mm_or_ps (_mm_and_ps (below, x), _mm_andnot_ps (below, none)));
        });

        // Horizontal maximum: lanes 2 and 3 are folded onto 0 and 1, then lane 1 onto lane 0,
        // whose value is returned.
        best = _mm_max_ps (best, _mm_movehl_ps (best, best));
        best = _mm_max_ss (best, _mm_shuffle_ps (best, best, 1));
        return _mm_cvtss_f32 (best);
    }

    // Smallest window value strictly above limit, or +infinity when there is none; it mirrors
    // largestBelow.
    float smallestAbove (const float* window, float limit) const noexcept
    {
        const auto limits = _mm_set1_ps (limit);
        const auto none = _mm_set1_ps (std::numeric_limits<float>::infinity());
        auto best = none;

        forEachGroup (window, [&] (__m128 x, __m128 valid)
        {
            const auto above = _mm_and_ps (_mm_cmpgt_ps (x, limits), valid);
            best = _mm_min_ps (best, _mm_or_ps (_mm_and_ps (above, x), _mm_andnot_ps (above, none)));
        });

        best = _mm_min_ps (best, _mm_movehl_ps (best, best));
        best = _mm_min_ss (best, _mm_shuffle_ps (best, best, 1));
        return _mm_cvtss_f32 (best);
    }

    int countEqual (const float* window, float value) const noexcept
    {
        const auto values = _mm_set1_ps (value);
        return count (window, [values] (__m128 x) { return _mm_cmpeq_ps (x, values); });
    }

    // Number of window values strictly below value, the same quantity that countValuesBelow gives.
    int countBelow (const float* window, float value) const noexcept
    {
        const auto values = _mm_set1_ps (value);
        return count (window, [values] (__m128 x) { return _mm_cmplt_ps (x, values); });
    }

private:
    template <typename Function>
    void forEachGroup (const float* window, Function&& function) const noexcept
    {
        // All bits set: every lane of a full group is valid.
        const auto all = _mm_castsi128_ps (_mm_set1_epi32 (-1));
        int k = 0;

        for (; k + 4 <= size; k += 4)
            function (_mm_loadu_ps (window + k), all);

        // A partial group of one to three values remains when size is not a multiple of four.
        if (k < size)
        {
            const auto lanes = _mm_set_epi32 (3, 2, 1, 0);
            // Lane j is valid where j < size - k; with size 7, k is 4, so lanes 0 to 2 are valid
            // while lane 3 reads the value just past the window.
            const auto valid = _mm_castsi128_ps (_mm_cmplt_epi32 (lanes, _mm_set1_epi32 (size - k)));
            function (_mm_loadu_ps (window + k), valid);
        }
    }

    template <typename Compare>
    int count (const float* window, Compare&& compare) const noexcept
    {
        auto counts = _mm_setzero_si128();

        forEachGroup (window, [&] (__m128 x, __m128 valid)
        {
            // A true comparison is all bits set, which is -1 as an integer, so subtracting the
            // masked result adds one to each lane that matched.
            counts = _mm_sub_epi32 (counts, _mm_castps_si128 (_mm_and_ps (compare (x), valid)));
        });

        // Horizontal sum: 0x4e swaps the two 64-bit halves and 0xb1 swaps neighbouring lanes, so
        // after both additions every lane, lane 0 included, holds the total.
        counts = _mm_add_epi32 (counts, _mm_shuffle_epi32 (counts, 0x4e));
        counts = _mm_add_epi32 (counts, _mm_shuffle_epi32 (counts, 0xb1));
        return _mm_cvtsi128_si32 (counts);
    }
   #else
    // Without SSE the same four passes are plain loops over exactly size values, reading nothing
    // past the window.
    float largestBelow (const float* window, float limit) const noexcept
    {
        auto best = -std::numeric_limits<float>::infinity();

        for (int k = 0; k < size; ++k)
            if (window[k] < limit)
                best = std::max (best, window[k]);

        return best;
    }

    float smallestAbove (const float* window, float limit) const noexcept
    {
        auto best = std::numeric_limits<float>::infinity();

        for (int k = 0; k < size; ++k)
            if (window[k] > limit)
                best = std::min (best, window[k]);

        return best;
    }

    int countEqual (const float* window, float value) const noexcept
    {
        int n = 0;

        for (int k = 0; k < size; ++k)
            n += window[k] == value ? 1 : 0;

        return n;
    }

    int countBelow (const float* window, float value) const noexcept
    {
        return static_cast<int> (countValuesBelow (window, size, value));
    }
   #endif

private:
    int size;
};

// Only a NaN compares unequal to itself. Every value is looked at, in the same branch-free form as
// countValuesBelow, instead of stopping at the first NaN.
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
    // half is the median's sorted index within a window of w values.
    const int half = (w - 1) / 2;
    // Example: 10 values with w = 5 give half 2 and a padded sequence of 14: two zeros, the ten
    // values, two zeros.
    const auto paddedSize = static_cast<std::size_t> (numValues) + static_cast<std::size_t> (2 * half);
    const WindowScanner scanner (w);

    // Zeros stand for the positions outside the data; the window of step i starts at i. The
    // scanner may read three values past the last window, into the room left for the first
    // window's partial sort.
    scratch.resize (paddedSize + static_cast<std::size_t> (std::max (w, 3)));
    std::fill (scratch.begin(), scratch.begin() + half, 0.0f);
    std::copy (input, input + numValues, scratch.begin() + half);
    std::fill (scratch.begin() + half + numValues, scratch.begin() + static_cast<std::ptrdiff_t> (paddedSize), 0.0f);
    const float* padded = scratch.data();

    // first is a working copy of the first window, placed after the padded data so that the
    // partial sort leaves the padded values in place.
    auto* first = scratch.data() + paddedSize;
    std::copy (padded, padded + w, first);
    // Only the value at sorted index half needs to land in place, so a partial sort is enough.
    std::nth_element (first, first + half, first + w);

    auto median = first[half];
    // From here on the invariant is below <= half < atMost, which holds exactly when median has
    // sorted index half. It also keeps the median a window value: were it absent, atMost would
    // equal below.
    auto below = scanner.countBelow (padded, median);
    int atMost = below + scanner.countEqual (padded, median);
    output[0] = median;

    for (int i = 1; i < numValues; ++i)
    {
        const auto leaving = padded[i - 1];
        const auto entering = padded[i - 1 + w];
        // Both counts are kept against the previous step's median, before it may move; leaving is
        // the value at data position i - 1 - half, entering the one at i + half.
        below += (entering < median ? 1 : 0) - (leaving < median ? 1 : 0);
        atMost += (entering <= median ? 1 : 0) - (leaving <= median ? 1 : 0);

        const float* window = padded + i;

        // Too many values lie below the median, so it falls to the next smaller window value.
        // Example with half 2: window {1, 2, 3, 4, 5}, median 3, below 2, atMost 3; 5 leaves and 0
        // enters, so below becomes 3. largestBelow gives 2, atMost becomes 3 and below drops by
        // the one 2 to 2, matching {0, 1, 2, 3, 4}.
        if (below > half)
        {
            median = scanner.largestBelow (window, median);
            // No window value lies strictly between the old median and the new one, so the values
            // at most the new median are exactly those below the old.
            atMost = below;
            below -= scanner.countEqual (window, median);
        }
        else if (atMost <= half)
        {
            // Too few values lie at or below the median, so it rises to the next larger window
            // value, which exists because atMost <= half < w; its copies are then added on top of
            // the old atMost.
            median = scanner.smallestAbove (window, median);
            below = atMost;
            atMost += scanner.countEqual (window, median);
        }

        output[i] = median;
    }
}

}

// output must hold numValues floats and is written from index 0 to numValues - 1; input is only
// read.
void medianFilter (const float* input, int numValues, float* output, int windowLength,
                   std::vector<float>& scratch)
{
    // Nothing to do for empty or negative lengths; output is left untouched.
    if (numValues <= 0)
        return;

    const int w = medianWindowLength (numValues, windowLength);

    if (w == 1)
    {
        std::copy (input, input + numValues, output);
        return;
    }

    // The rank method relies on every pair of values being ordered, so a single NaN sends the
    // whole sequence to the sorted window.
    if (containsNaN (input, numValues))
        medianBySortedWindow (input, numValues, output, w, scratch);
    else
        medianByRank (input, numValues, output, w, scratch);
}

void medianFilter (const std::vector<float>& input, std::vector<float>& output, int windowLength)
{
    // A fresh scratch buffer for each call, so no storage is reused between calls.
    std::vector<float> scratch;

    // Writing medians into the vector being read could overwrite values not yet used, so the input
    // is copied first and the copy is filtered into the original.
    if (&input == &output)
    {
        const auto copy = input;
        medianFilter (copy, output, windowLength);
        return;
    }

    // output takes input's size; an empty input gives an empty output, and medianFilter then
    // returns at once.
    output.resize (input.size());
    medianFilter (input.data(), static_cast<int> (input.size()), output.data(), windowLength, scratch);
}

namespace
{
// Floats per row in the interleaved layout of medianFilterSideBySide, one per sequence that a row
// can hold.
constexpr int rowWidth = maxSequencesSideBySide;

#if ZAZIROVIR_MEDIAN_SSE
// Lane-wise selects and counts on four sequences at once.
inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
{
    // Bitwise choice, lane by lane, of a where mask is all ones and b where it is zero; the masks
    // come from comparisons, so each lane is wholly one or the other.
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}

inline __m128i select (__m128i mask, __m128i a, __m128i b) noexcept
{
    return _mm_or_si128 (_mm_and_si128 (mask, a), _mm_andnot_si128 (mask, b));
}

// rows holds the sequences interleaved, rowWidth floats per position, half rows of zeros
// before and after the data; this works on the four lanes that rows and medians point to.
// The median of every lane is tracked as medianByRank does; a lane whose median moves up
// looks for the largest of the negated values below its negated median, so that one pass
// serves both directions.
void medianByRankSideBySide (const float* rows, int numValues, int w, float* medians)
{
    constexpr std::size_t stride = rowWidth;
    const int half = (w - 1) / 2;
    // Flipping only this bit negates a float, infinities included.
    const auto signBit = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (0x80000000u)));
    const auto none = _mm_set1_ps (-std::numeric_limits<float>::infinity());
    const auto halves = _mm_set1_epi32 (half);
    const auto row = [rows] (int i) { return _mm_loadu_ps (rows + static_cast<std::size_t> (i) * stride); };

    // The first window's medians come from medians[0 .. 3], set by the caller.
    auto median = _mm_loadu_ps (medians);
    auto below = _mm_setzero_si128(), atMost = _mm_setzero_si128();

    // The first window's counts, from rows 0 to w - 1; each true comparison is -1, so subtracting
    // it adds one.
    for (int r = 0; r < w; ++r)
    {
        below = _mm_sub_epi32 (below, _mm_castps_si128 (_mm_cmplt_ps (row (r), median)));
        atMost = _mm_sub_epi32 (atMost, _mm_castps_si128 (_mm_cmple_ps (row (r), median)));
    }

    for (int i = 1; i < numValues; ++i)
    {
        const auto leaving = row (i - 1);
        const auto entering = row (i - 1 + w);
        // The same update as in medianByRank for four lanes, each compared against its own
        // previous median.
        below = _mm_add_epi32 (_mm_sub_epi32 (below, _mm_castps_si128 (_mm_cmplt_ps (entering, median))),
                               _mm_castps_si128 (_mm_cmplt_ps (leaving, median)));
        atMost = _mm_add_epi32 (_mm_sub_epi32 (atMost, _mm_castps_si128 (_mm_cmple_ps (entering, median))),
                                _mm_castps_si128 (_mm_cmple_ps (leaving, median)));

        // down: more than half the values lie below, so the lane must fall to the next smaller
        // value.
        const auto down = _mm_cmpgt_epi32 (below, halves);
        // up: atMost <= half, written as the complement of atMost > half because SSE2 has no
        // less-or-equal integer comparison.
        const auto up = _mm_andnot_si128 (_mm_cmpgt_epi32 (atMost, halves), _mm_set1_epi32 (-1));
        // Lanes moving up get their values and limit negated: x > median exactly when -x <
        // -median, and the smallest such x is minus the largest such -x. Example: median 3, window
        // {1, 4, 6}; of the negated {-1, -4, -6}, those below -3 are -4 and -6, the largest is -4,
        // flipped back to 4.
        const auto sign = _mm_and_ps (_mm_castsi128_ps (up), signBit);
        const auto limit = _mm_xor_ps (median, sign);

        // Several accumulators keep the chains of maxima and sums short.
        const float* window = rows + static_cast<std::size_t> (i) * stride;
        const auto candidate = [&] (int r)
        {
            const auto y = _mm_xor_ps (_mm_loadu_ps (window + static_cast<std::size_t> (r) * stride), sign);
            // Values not below the limit count as -infinity in the maximum.
            return select (_mm_cmplt_ps (y, limit), y, none);
        };

        auto best0 = none, best1 = none, best2 = none, best3 = none;
        int r = 0;

        for (; r + 4 <= w; r += 4)
        {
            best0 = _mm_max_ps (best0, candidate (r));
            best1 = _mm_max_ps (best1, candidate (r + 1));
            best2 = _mm_max_ps (best2, candidate (r + 2));
            best3 = _mm_max_ps (best3, candidate (r + 3));
        }

        for (; r < w; ++r)
            best0 = _mm_max_ps (best0, candidate (r));

        // Undoes the negation. Lanes that move always find a candidate, as their counts show
        // values on that side; lanes that stay compute a value too but keep their median through
        // the select below.
        const auto found = _mm_xor_ps (_mm_max_ps (_mm_max_ps (best0, best1), _mm_max_ps (best2, best3)), sign);
        const auto moved = _mm_castsi128_ps (_mm_or_si128 (down, up));
        median = select (moved, found, median);

        const auto equal = [&] (int k)
        {
            return _mm_castps_si128 (_mm_cmpeq_ps (_mm_loadu_ps (window + static_cast<std::size_t> (k) * stride), median));
        };

        auto equal0 = _mm_setzero_si128(), equal1 = _mm_setzero_si128();

        // Copies of the new median in the window, counted for every lane but used only by lanes
        // that moved.
        for (r = 0; r + 2 <= w; r += 2)
        {
            equal0 = _mm_sub_epi32 (equal0, equal (r));
            equal1 = _mm_sub_epi32 (equal1, equal (r + 1));
        }

        for (; r < w; ++r)
            equal0 = _mm_sub_epi32 (equal0, equal (r));

        const auto count = _mm_add_epi32 (equal0, equal1);
        // The count updates of medianByRank, chosen per lane: down lanes take below minus the
        // copies and atMost from the old below, up lanes take below from the old atMost and atMost
        // plus the copies, and other lanes keep both.
        const auto newBelow = select (down, _mm_sub_epi32 (below, count), select (up, atMost, below));
        const auto newAtMost = select (down, below, select (up, _mm_add_epi32 (atMost, count), atMost));
        below = newBelow;
        atMost = newAtMost;

        // Row i of medians holds every lane's median for position i; the loop starts at 1 because
        // row 0 is the caller's.
        _mm_storeu_ps (medians + static_cast<std::size_t> (i) * stride, median);
    }
}
#endif

#if ZAZIROVIR_MEDIAN_AVX2
// The same with eight lanes at once, where the processor has AVX2.
__attribute__ ((target ("avx2"))) inline __m256 select8 (__m256 mask, __m256 a, __m256 b) noexcept
{
    return _mm256_or_ps (_mm256_and_ps (mask, a), _mm256_andnot_ps (mask, b));
}

__attribute__ ((target ("avx2"))) inline __m256i select8 (__m256i mask, __m256i a, __m256i b) noexcept
{
    return _mm256_or_si256 (_mm256_and_si256 (mask, a), _mm256_andnot_si256 (mask, b));
}

// Eight lanes per vector, otherwise step for step as medianByRankSideBySide.
__attribute__ ((target ("avx2"))) void medianByRankSideBySide8 (const float* rows, int numValues, int w, float* medians)
{
    constexpr std::size_t stride = rowWidth;
    const int half = (w - 1) / 2;
    const auto signBit = _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (0x80000000u)));
    const auto none = _mm256_set1_ps (-std::numeric_limits<float>::infinity());
    const auto halves = _mm256_set1_epi32 (half);
    const auto allOnes = _mm256_set1_epi32 (-1);

    // The eight lanes' first medians come from medians[0 .. 7], set by the caller.
    auto median = _mm256_loadu_ps (medians);
    auto below = _mm256_setzero_si256(), atMost = _mm256_setzero_si256();

    for (int r = 0; r < w; ++r)
    {
        const auto x = _mm256_loadu_ps (rows + static_cast<std::size_t> (r) * stride);
        below = _mm256_sub_epi32 (below, _mm256_castps_si256 (_mm256_cmp_ps (x, median, _CMP_LT_OQ)));
        atMost = _mm256_sub_epi32 (atMost, _mm256_castps_si256 (_mm256_cmp_ps (x, median, _CMP_LE_OQ)));
    }

    for (int i = 1; i < numValues; ++i)
    {
        const auto leaving = _mm256_loadu_ps (rows + static_cast<std::size_t> (i - 1) * stride);
        const auto entering = _mm256_loadu_ps (rows + static_cast<std::size_t> (i - 1 + w) * stride);
        below = _mm256_add_epi32 (_mm256_sub_epi32 (below, _mm256_castps_si256 (_mm256_cmp_ps (entering, median, _CMP_LT_OQ))),
                                  _mm256_castps_si256 (_mm256_cmp_ps (leaving, median, _CMP_LT_OQ)));
        atMost = _mm256_add_epi32 (_mm256_sub_epi32 (atMost, _mm256_castps_si256 (_mm256_cmp_ps (entering, median, _CMP_LE_OQ))),
                                   _mm256_castps_si256 (_mm256_cmp_ps (leaving, median, _CMP_LE_OQ)));

        const auto down = _mm256_cmpgt_epi32 (below, halves);
        // As in the four-lane form, up is built as the complement of a greater-than comparison.
        const auto up = _mm256_andnot_si256 (_mm256_cmpgt_epi32 (atMost, halves), allOnes);
        const auto sign = _mm256_and_ps (_mm256_castsi256_ps (up), signBit);
        const auto limit = _mm256_xor_ps (median, sign);
        const float* window = rows + static_cast<std::size_t> (i) * stride;

        auto best0 = none, best1 = none, best2 = none, best3 = none;
        int r = 0;

        for (; r + 4 <= w; r += 4)
        {
            const auto y0 = _mm256_xor_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r) * stride), sign);
            const auto y1 = _mm256_xor_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r + 1) * stride), sign);
            const auto y2 = _mm256_xor_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r + 2) * stride), sign);
            const auto y3 = _mm256_xor_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r + 3) * stride), sign);
            best0 = _mm256_max_ps (best0, select8 (_mm256_cmp_ps (y0, limit, _CMP_LT_OQ), y0, none));
            best1 = _mm256_max_ps (best1, select8 (_mm256_cmp_ps (y1, limit, _CMP_LT_OQ), y1, none));
            best2 = _mm256_max_ps (best2, select8 (_mm256_cmp_ps (y2, limit, _CMP_LT_OQ), y2, none));
            best3 = _mm256_max_ps (best3, select8 (_mm256_cmp_ps (y3, limit, _CMP_LT_OQ), y3, none));
        }

        for (; r < w; ++r)
        {
            const auto y = _mm256_xor_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r) * stride), sign);
            best0 = _mm256_max_ps (best0, select8 (_mm256_cmp_ps (y, limit, _CMP_LT_OQ), y, none));
        }

        const auto found = _mm256_xor_ps (_mm256_max_ps (_mm256_max_ps (best0, best1), _mm256_max_ps (best2, best3)), sign);
        median = select8 (_mm256_castsi256_ps (_mm256_or_si256 (down, up)), found, median);

        auto equal0 = _mm256_setzero_si256(), equal1 = _mm256_setzero_si256();

        for (r = 0; r + 2 <= w; r += 2)
        {
            equal0 = _mm256_sub_epi32 (equal0, _mm256_castps_si256 (_mm256_cmp_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r) * stride), median, _CMP_EQ_OQ)));
            equal1 = _mm256_sub_epi32 (equal1, _mm256_castps_si256 (_mm256_cmp_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r + 1) * stride), median, _CMP_EQ_OQ)));
        }

        for (; r < w; ++r)
            equal0 = _mm256_sub_epi32 (equal0, _mm256_castps_si256 (_mm256_cmp_ps (_mm256_loadu_ps (window + static_cast<std::size_t> (r) * stride), median, _CMP_EQ_OQ)));

        const auto count = _mm256_add_epi32 (equal0, equal1);
        const auto newBelow = select8 (down, _mm256_sub_epi32 (below, count), select8 (up, atMost, below));
        const auto newAtMost = select8 (down, below, select8 (up, _mm256_add_epi32 (atMost, count), atMost));
        below = newBelow;
        atMost = newAtMost;

        _mm256_storeu_ps (medians + static_cast<std::size_t> (i) * stride, median);
    }
}

// The same with sixteen lanes, where the processor has AVX-512: its comparisons give bit
// masks, which select the lanes of a maximum or a count directly.
__attribute__ ((target ("avx512f"))) inline __m512 rowAt (const float* rows, int i) noexcept
{
    return _mm512_loadu_ps (rows + static_cast<std::size_t> (i) * rowWidth);
}

__attribute__ ((target ("avx512f"))) inline __m512 flipSigns (__m512 x, __m512i sign) noexcept
{
    return _mm512_castsi512_ps (_mm512_xor_si512 (_mm512_castps_si512 (x), sign));
}

// _mm512_max_ps, written with every lane selected: GCC 12's unmasked form starts from an
// undefined register and warns about it.
__attribute__ ((target ("avx512f"))) inline __m512 maxOf (__m512 a, __m512 b) noexcept
{
    return _mm512_mask_max_ps (b, static_cast<__mmask16> (0xffff), a, b);
}

// The lanes' maxima with row r of the window, taking a value only where it is below its limit.
__attribute__ ((target ("avx512f"))) inline __m512 takeBelow (__m512 best, const float* window, int r, __m512i sign,
                                                             __m512 limit) noexcept
{
    const auto y = flipSigns (rowAt (window, r), sign);
    // Where y is below the limit, the lane takes max (best, y); elsewhere it keeps best, so no
    // -infinity filler is needed.
    return _mm512_mask_max_ps (best, _mm512_cmp_ps_mask (y, limit, _CMP_LT_OQ), best, y);
}

// Adds one to the lanes of count where row r of the window equals the median.
__attribute__ ((target ("avx512f"))) inline __m512i countEqual (__m512i count, const float* window, int r,
                                                               __m512 median) noexcept
{
    // Lanes whose row value differs from the median keep their count.
    return _mm512_mask_add_epi32 (count, _mm512_cmp_ps_mask (rowAt (window, r), median, _CMP_EQ_OQ), count,
                                  _mm512_set1_epi32 (1));
}

// Sixteen lanes per vector, reading medians[0 .. 15] for the first window; counts change by masked
// adds instead of by subtracting comparison results.
__attribute__ ((target ("avx512f"))) void medianByRankSideBySide16 (const float* rows, int numValues, int w, float* medians)
{
    constexpr std::size_t stride = rowWidth;
    const int half = (w - 1) / 2;
    const auto signBit = _mm512_set1_epi32 (static_cast<int> (0x80000000u));
    const auto none = _mm512_set1_ps (-std::numeric_limits<float>::infinity());
    const auto halves = _mm512_set1_epi32 (half);
    const auto one = _mm512_set1_epi32 (1);

    auto median = _mm512_loadu_ps (medians);
    auto below = _mm512_setzero_si512(), atMost = _mm512_setzero_si512();

    for (int r = 0; r < w; ++r)
    {
        below = _mm512_mask_add_epi32 (below, _mm512_cmp_ps_mask (rowAt (rows, r), median, _CMP_LT_OQ), below, one);
        atMost = _mm512_mask_add_epi32 (atMost, _mm512_cmp_ps_mask (rowAt (rows, r), median, _CMP_LE_OQ), atMost, one);
    }

    for (int i = 1; i < numValues; ++i)
    {
        const auto leaving = rowAt (rows, i - 1);
        const auto entering = rowAt (rows, i - 1 + w);
        below = _mm512_mask_add_epi32 (below, _mm512_cmp_ps_mask (entering, median, _CMP_LT_OQ), below, one);
        below = _mm512_mask_sub_epi32 (below, _mm512_cmp_ps_mask (leaving, median, _CMP_LT_OQ), below, one);
        atMost = _mm512_mask_add_epi32 (atMost, _mm512_cmp_ps_mask (entering, median, _CMP_LE_OQ), atMost, one);
        atMost = _mm512_mask_sub_epi32 (atMost, _mm512_cmp_ps_mask (leaving, median, _CMP_LE_OQ), atMost, one);

        const __mmask16 down = _mm512_cmpgt_epi32_mask (below, halves);
        // up comes straight from a less-or-equal comparison, which AVX-512 has.
        const __mmask16 up = _mm512_cmple_epi32_mask (atMost, halves);
        // The sign bit in up lanes and zero elsewhere, so flipSigns negates only the lanes moving
        // up.
        const auto sign = _mm512_maskz_mov_epi32 (up, signBit);
        const auto limit = flipSigns (median, sign);
        const float* window = rows + static_cast<std::size_t> (i) * stride;

        auto best0 = none, best1 = none, best2 = none, best3 = none;
        int r = 0;

        for (; r + 4 <= w; r += 4)
        {
            best0 = takeBelow (best0, window, r, sign, limit);
            best1 = takeBelow (best1, window, r + 1, sign, limit);
            best2 = takeBelow (best2, window, r + 2, sign, limit);
            best3 = takeBelow (best3, window, r + 3, sign, limit);
        }

        for (; r < w; ++r)
            best0 = takeBelow (best0, window, r, sign, limit);

        const auto found = flipSigns (maxOf (maxOf (best0, best1), maxOf (best2, best3)), sign);
        // Only lanes in down or up take the found value.
        median = _mm512_mask_mov_ps (median, static_cast<__mmask16> (down | up), found);

        auto equal0 = _mm512_setzero_si512(), equal1 = _mm512_setzero_si512();

        for (r = 0; r + 2 <= w; r += 2)
        {
            equal0 = countEqual (equal0, window, r, median);
            equal1 = countEqual (equal1, window, r + 1, median);
        }

        for (; r < w; ++r)
            equal0 = countEqual (equal0, window, r, median);

        // A lane moves down or up, never both: below never exceeds atMost.
        const auto count = _mm512_add_epi32 (equal0, equal1);
        // Up lanes first take atMost as their below, then down lanes take below minus the copies;
        // as no lane is in both masks, the order of the two steps does not matter.
        const auto newBelow = _mm512_mask_sub_epi32 (_mm512_mask_mov_epi32 (below, up, atMost), down, below, count);
        const auto newAtMost = _mm512_mask_mov_epi32 (_mm512_mask_add_epi32 (atMost, up, atMost, count), down, below);
        below = newBelow;
        atMost = newAtMost;

        _mm512_storeu_ps (medians + static_cast<std::size_t> (i) * stride, median);
    }
}

bool hasAvx512() noexcept
{
    // Asked once; a function-local static is initialised only once, even when several threads call
    // at the same time.
    static const bool available = __builtin_cpu_supports ("avx512f");
    return available;
}

bool hasAvx2() noexcept
{
    static const bool available = __builtin_cpu_supports ("avx2");
    return available;
}
#endif
}

// Element (i, s), value i of sequence s, lies at i * stride + s in both input and output.
// widestLanes caps the vector width: 16 permits AVX-512, 8 permits AVX2, and anything less keeps
// four lanes.
void medianFilterSideBySide (const float* input, std::size_t inputStride, float* output, std::size_t outputStride,
                             int numSequences, int numValues, int windowLength, std::vector<float>& scratch,
                             int widestLanes)
{
    // Without the AVX2 build only four lanes exist and widestLanes is not read.
    juce::ignoreUnused (widestLanes);

    if (numValues <= 0 || numSequences <= 0)
        return;

    // Sequences past the row width are dropped in release builds.
    jassert (numSequences <= maxSequencesSideBySide);
    numSequences = std::min (numSequences, maxSequencesSideBySide);

    const int w = medianWindowLength (numValues, windowLength);
    const int half = (w - 1) / 2;
    const auto n = static_cast<std::size_t> (numValues);
    const auto at = [] (std::size_t i, std::size_t stride, int s) { return i * stride + static_cast<std::size_t> (s); };

    // Every value is checked, because a NaN in any sequence sends all of them down the
    // one-at-a-time path.
    bool ordered = true;

    for (std::size_t i = 0; i < n; ++i)
        for (int s = 0; s < numSequences; ++s)
            ordered = ordered && ! (input[at (i, inputStride, s)] != input[at (i, inputStride, s)]);

   #if ZAZIROVIR_MEDIAN_SSE
    // With w == 1 there is nothing to filter, and the path below leaves the copying to
    // medianFilter.
    if (ordered && w > 1)
    {
        // Rows of rowWidth lanes: half rows of zeros, the data (unused lanes zero), half rows
        // of zeros; then the medians, rowWidth per value; then room for one lane's first window.
        constexpr std::size_t stride = rowWidth;
        const auto numRows = n + static_cast<std::size_t> (2 * half);
        // assign zeroes the whole buffer, which supplies the padding rows and the unused lanes.
        // Example: 10 values with w = 5 give 14 rows of data, 10 rows of medians and 5 floats for
        // first.
        scratch.assign (numRows * stride + n * stride + static_cast<std::size_t> (w), 0.0f);
        float* rows = scratch.data();
        float* medians = rows + numRows * stride;
        float* first = medians + n * stride;

        // Sequence s goes to lane s, shifted down by half rows of leading zeros.
        for (std::size_t i = 0; i < n; ++i)
            for (int s = 0; s < numSequences; ++s)
                rows[(i + static_cast<std::size_t> (half)) * stride + static_cast<std::size_t> (s)] = input[at (i, inputStride, s)];

        for (int lane = 0; lane < numSequences; ++lane)
        {
            // Rows 0 to w - 1 hold each lane's first window, positions -half to half.
            for (int r = 0; r < w; ++r)
                first[r] = rows[static_cast<std::size_t> (r) * stride + static_cast<std::size_t> (lane)];

            std::nth_element (first, first + half, first + w);
            medians[lane] = first[half];
        }

       #if ZAZIROVIR_MEDIAN_AVX2
        // One AVX-512 call covers lanes 0 to 15 whatever numSequences is; the AVX2 and SSE paths
        // step through the lanes in groups of eight or four.
        if (widestLanes >= 16 && hasAvx512())
        {
            medianByRankSideBySide16 (rows, numValues, w, medians);
        }
        else if (widestLanes >= 8 && hasAvx2())
        {
            for (int lane = 0; lane < numSequences; lane += 8)
                medianByRankSideBySide8 (rows + lane, numValues, w, medians + lane);
        }
        else
       #endif
        {
            // The last group may run past numSequences; the medians of those lanes are never
            // copied out.
            for (int lane = 0; lane < numSequences; lane += 4)
                medianByRankSideBySide (rows + lane, numValues, w, medians + lane);
        }

        // Back to the caller's layout, leaving out the unused lanes.
        for (std::size_t i = 0; i < n; ++i)
            for (int s = 0; s < numSequences; ++s)
                output[at (i, outputStride, s)] = medians[i * stride + static_cast<std::size_t> (s)];

        return;
    }
   #endif

    // One sequence at a time.
    std::vector<float> sequence (n), median (n);

    // Each sequence is copied out contiguously and filtered by medianFilter, which recomputes w
    // and makes the NaN and length-one choices for that sequence alone.
    for (int s = 0; s < numSequences; ++s)
    {
        for (std::size_t i = 0; i < n; ++i)
            sequence[i] = input[at (i, inputStride, s)];

        medianFilter (sequence.data(), numValues, median.data(), windowLength, scratch);

        for (std::size_t i = 0; i < n; ++i)
            output[at (i, outputStride, s)] = median[i];
    }
}
