#include "extraction/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZAZIROVIR_LIMITER_SSE 1
#else
 #define ZAZIROVIR_LIMITER_SSE 0
#endif

namespace
{
// The largest |value| of a window, starting from 0; NaN values are passed over, as
// std::max (peak, NaN) keeps the peak.
double windowPeak (const double* values, std::size_t count) noexcept
{
    double peak = 0.0;

    for (std::size_t i = 0; i < count; ++i)
        peak = std::max (peak, std::abs (values[i]));

    return peak;
}

// For floats the peak is taken in single precision: the largest |x| converts to the largest
// |x| as a double.
double windowPeak (const float* values, std::size_t count) noexcept
{
    float peak = 0.0f;
    std::size_t i = 0;

   #if ZAZIROVIR_LIMITER_SSE
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto peaks = _mm_setzero_ps();

    // maxps gives its second operand when the first is NaN.
    for (; i + 4 <= count; i += 4)
        peaks = _mm_max_ps (_mm_and_ps (_mm_loadu_ps (values + i), magnitude), peaks);

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, peaks);

    for (const auto lane : lanes)
        peak = std::max (peak, lane);
   #endif

    for (; i < count; ++i)
        peak = std::max (peak, std::abs (values[i]));

    return static_cast<double> (peak);
}

template <typename Sample, typename Store>
void limitPeaks (const Sample* input, std::size_t n, double thresholdDecibels, double riseTime, double fallTime,
                 double sampleRate, int windowLength, int hopLength, Store&& store)
{
    // Lengths below one sample would leave windows empty or the hop stuck at 0.
    const auto window = static_cast<std::size_t> (std::max (1, windowLength));
    const auto hop = static_cast<std::size_t> (std::max (1, hopLength));

    const auto rise = std::exp (-1.0 / (riseTime * sampleRate));
    const auto fall = std::exp (-1.0 / (fallTime * sampleRate));

    const auto gainFor = [thresholdDecibels] (double peak)
    {
        const auto level = 20.0 * std::log10 (std::max (peak, 2.220446049250313e-16));
        const auto over = level - thresholdDecibels;
        const auto reduction = over > 0.0 ? over : 0.0;
        return std::pow (10.0, -reduction / 20.0);
    };

    // Where the gain and its smoothed value are both 1, the falling step keeps it at exactly 1
    // when this holds (it does for fall coefficients of at least one half), and the step
    // need not be taken.
    const bool unityHolds = (1.0 - fall) * 1.0 + fall * 1.0 == 1.0;

    double smoothed = 0.0;
    double gain = 1.0;
    std::size_t offset = 0;

    for (std::size_t k = 0; k < n; ++k, offset = (offset + 1 == hop ? 0 : offset + 1))
    {
        // Each sample takes the peak of the window that starts at the last hop at or before
        // it (later windows overwrite earlier ones); past a window shorter than the hop, 0.
        // The target gain only changes where that peak does. The window is read before any
        // of its samples is stored, so the output may be the input.
        if (offset == 0)
            gain = gainFor (windowPeak (input + k, std::min (n, k + window) - k));
        else if (offset == window)
            gain = gainFor (0.0);

        if (k == 0)
            smoothed = gain;
        else if (unityHolds && gain == 1.0 && smoothed == 1.0)
            smoothed = 1.0;
        else if (gain > smoothed)
            smoothed = (1.0 - rise) * gain + rise * smoothed;
        else
            smoothed = (1.0 - fall) * gain + fall * smoothed;

        store (k, static_cast<double> (input[k]) * smoothed);
    }
}
}

std::vector<double> limiterGainEnvelope (const std::vector<double>& input, double thresholdDecibels,
                                         double riseTime, double fallTime, double sampleRate,
                                         int windowLength, int hopLength)
{
    std::vector<double> result (input.size());
    limitPeaks (input.data(), input.size(), thresholdDecibels, riseTime, fallTime, sampleRate, windowLength, hopLength,
                [&result] (std::size_t k, double value) { result[k] = value; });
    return result;
}

void limitPeaksInPlace (float* samples, int numSamples, double thresholdDecibels, double riseTime,
                        double fallTime, double sampleRate, int windowLength, int hopLength)
{
    limitPeaks (samples, static_cast<std::size_t> (std::max (0, numSamples)), thresholdDecibels, riseTime, fallTime,
                sampleRate, windowLength, hopLength,
                [samples] (std::size_t k, double value) { samples[k] = static_cast<float> (value); });
}
