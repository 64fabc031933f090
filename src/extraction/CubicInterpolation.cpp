/*
 * Resamples a table by piecewise cubic interpolation. interpolateCubic spreads count output points
 * evenly over the input's index range. For each point it gathers four neighbouring values and
 * hands them with the fractional position to interpolateCubicPoint.
 */
#include "extraction/CubicInterpolation.h"

#include <algorithm>

std::vector<double> interpolateCubic (const std::vector<double>& values, std::size_t count)
{
    if (values.empty() || count == 0)
        return {};

    // A single output point has no step; it takes the first value.
    if (count == 1)
        return { values.front() };

    const auto numValues = static_cast<long long> (values.size());
    const auto last = numValues - 1;
    // The step maps the first and last outputs onto the first and last inputs. Resampling 5 values
    // to 9 gives a step of 0.5.
    const auto step = static_cast<double> (numValues - 1) / static_cast<double> (count - 1);

    std::vector<double> result (count);
    std::vector<double> points (4);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto position = static_cast<double> (i) * step;
        // k is the whole part of the position and mu its fraction. Position 2.5 gives k = 2 and mu
        // = 0.5.
        const auto k = static_cast<long long> (position);
        const auto mu = position - static_cast<double> (k);

        // Neighbours beyond either end repeat the first or last value. The last output lands on k
        // = last with mu ≈ 0, so it returns the last value.
        points[0] = values.at (static_cast<std::size_t> (std::max (k - 1, 0LL)));
        points[1] = values.at (static_cast<std::size_t> (k));
        points[2] = values.at (static_cast<std::size_t> (std::min (k + 1, last)));
        points[3] = values.at (static_cast<std::size_t> (std::min (k + 2, last)));

        result[i] = interpolateCubicPoint (points, mu);
    }

    return result;
}

double interpolateCubicPoint (const std::vector<double>& points, double mu)
{
    const auto y0 = points.at (0);
    const auto y1 = points.at (1);
    const auto y2 = points.at (2);
    const auto y3 = points.at (3);

    // With these coefficients the curve gives y1 at mu = 0 and a0 + a1 + a2 + y1 = y2 at mu = 1.
    // Adjacent pieces therefore meet at the table's values.
    const auto a0 = y3 - y2 - y0 + y1;
    const auto a1 = y0 - y1 - a0;
    const auto a2 = y2 - y0;

    return a0 * mu * mu * mu + a1 * mu * mu + a2 * mu + y1;
}
