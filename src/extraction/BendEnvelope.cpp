/*
 * Bends an envelope's values toward its upper or lower limit, sample by sample, by a second
 * envelope of the same length. It first clamps each value, then scales the bend into -1..1 and
 * moves the value that fraction of the way to the matching limit.
 */
#include "extraction/BendEnvelope.h"

#include <stdexcept>

std::vector<double> bendEnvelope (const std::vector<double>& values, double minValue, double maxValue,
                                  const std::vector<double>& bendValues, double bendMinValue,
                                  double bendMaxValue)
{
    if (values.size() != bendValues.size())
        throw std::invalid_argument ("Envelopes must have the same length");

    std::vector<double> bent (values.size());

    for (size_t i = 0; i < values.size(); ++i)
    {
        auto value = values[i];

        if (value >= maxValue)
            value = maxValue;

        if (value <= minValue)
            value = minValue;

        // Maps the bend value onto -1..1, with the middle of its range at 0. For a range of 0..1,
        // 0.75 gives 0.5 and 0.25 gives -0.5.
        const auto bend = 2.0 * (bendValues[i] - bendMinValue) / (bendMaxValue - bendMinValue) - 1.0;

        // With value 0.2 in 0..1 and bend 0.5, the result is 0.2 + 0.5·0.8 = 0.6. With bend -0.5
        // it is 0.2 − 0.5·0.2 = 0.1.
        bent[i] = bend >= 0.0 ? value + bend * (maxValue - value)
                              : value + bend * (value - minValue);
    }

    return bent;
}
