#include "extraction/CubicInterpolation.h"

#include <algorithm>
#include <stdexcept>

namespace
{
// The cubic of interpolateCubicPoint, from four values.
inline double cubic (double y0, double y1, double y2, double y3, double mu) noexcept
{
    const auto a0 = y3 - y2 - y0 + y1;
    const auto a1 = y0 - y1 - a0;
    const auto a2 = y2 - y0;

    return a0 * mu * mu * mu + a1 * mu * mu + a2 * mu + y1;
}

// valueAt (index) reads entry index of numValues values, with the range test of at().
template <typename ValueAt>
std::vector<double> interpolate (std::size_t numEntries, ValueAt&& valueAt, std::size_t count)
{
    if (numEntries == 0 || count == 0)
        return {};

    // A single output point has no step; it takes the first value.
    if (count == 1)
        return { valueAt (0) };

    const auto numValues = static_cast<long long> (numEntries);
    const auto last = numValues - 1;
    const auto step = static_cast<double> (numValues - 1) / static_cast<double> (count - 1);

    std::vector<double> result (count);

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto position = static_cast<double> (i) * step;
        const auto k = static_cast<long long> (position);
        const auto mu = position - static_cast<double> (k);

        const auto y0 = valueAt (static_cast<std::size_t> (std::max (k - 1, 0LL)));
        const auto y1 = valueAt (static_cast<std::size_t> (k));
        const auto y2 = valueAt (static_cast<std::size_t> (std::min (k + 1, last)));
        const auto y3 = valueAt (static_cast<std::size_t> (std::min (k + 2, last)));

        result[i] = cubic (y0, y1, y2, y3, mu);
    }

    return result;
}
}

std::vector<double> interpolateCubic (const std::vector<double>& values, std::size_t count)
{
    return interpolate (values.size(), [&values] (std::size_t index) { return values.at (index); }, count);
}

std::vector<double> interpolateCubicStretch (const std::vector<double>& table, std::size_t offset,
                                             std::size_t numValues, double fill, std::size_t count)
{
    return interpolate (numValues, [&] (std::size_t index)
    {
        if (index >= numValues)
            throw std::out_of_range ("invalid vector subscript");

        const auto position = offset + index;
        return position < table.size() ? table[position] : fill;
    }, count);
}

double interpolateCubicPoint (const std::vector<double>& points, double mu)
{
    const auto y0 = points.at (0);
    const auto y1 = points.at (1);
    const auto y2 = points.at (2);
    const auto y3 = points.at (3);

    return cubic (y0, y1, y2, y3, mu);
}
