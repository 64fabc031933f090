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

    const auto rise = std::exp (-1.0 / (riseTime * sampleRate));
    const auto fall = std::exp (-1.0 / (fallTime * sampleRate));

    const auto gainFor = [thresholdDecibels] (double peak)
    {
        const auto level = 20.0 * std::log10 (std::max (peak, 2.220446049250313e-16));
        const auto over = level - thresholdDecibels;
        const auto reduction = over > 0.0 ? over : 0.0;
        return std::pow (10.0, -reduction / 20.0);
    };

    std::vector<double> result (n);
    double smoothed = 0.0;
    double gain = 1.0;

    for (size_t k = 0; k < n; ++k)
    {
        // Each sample takes the peak of the window that starts at the last hop at or before
        // it (later windows overwrite earlier ones); past a window shorter than the hop, 0.
        // The target gain only changes where that peak does.
        const auto offset = k % hop;

        if (offset == 0)
        {
            double windowPeak = 0.0;

            for (size_t i = k; i < std::min (n, k + window); ++i)
                windowPeak = std::max (windowPeak, std::abs (input[i]));

            gain = gainFor (windowPeak);
        }
        else if (offset == window)
        {
            gain = gainFor (0.0);
        }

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
