#include "extraction/PeakLimiter.h"

#include <algorithm>
#include <cmath>

std::vector<double> limiterGainEnvelope (const std::vector<double>& input, double thresholdDecibels,
                                         double riseTime, double fallTime, double sampleRate,
                                         int windowLength, int hopLength)
{
    const auto n = input.size();

    // Lengths below one sample would leave windows empty or the hop stuck at 0.
    const auto window = static_cast<size_t> (std::max (1, windowLength));
    const auto hop = static_cast<size_t> (std::max (1, hopLength));

    std::vector<double> peaks (n, 0.0);

    for (size_t index = 0; index < n; index += hop)
    {
        const auto count = std::min (window, n - index);
        double peak = 0.0;

        for (size_t k = index; k < index + count; ++k)
            peak = std::max (peak, std::abs (input[k]));

        std::fill (peaks.begin() + static_cast<std::ptrdiff_t> (index),
                   peaks.begin() + static_cast<std::ptrdiff_t> (index + count), peak);
    }

    const auto rise = std::exp (-1.0 / (riseTime * sampleRate));
    const auto fall = std::exp (-1.0 / (fallTime * sampleRate));

    std::vector<double> result (n);
    double smoothed = 0.0;

    for (size_t k = 0; k < n; ++k)
    {
        const auto level = 20.0 * std::log10 (std::max (peaks[k], 2.220446049250313e-16));
        const auto over = level - thresholdDecibels;
        const auto reduction = over > 0.0 ? over : 0.0;
        const auto gain = std::pow (10.0, -reduction / 20.0);

        if (k == 0)
            smoothed = gain;
        else if (gain > smoothed)
            smoothed = (1.0 - rise) * gain + rise * smoothed;
        else
            smoothed = (1.0 - fall) * gain + fall * smoothed;

        result[k] = input[k] * smoothed;
    }

    return result;
}
