#pragma once

#include <vector>

// Pushes each value towards maxValue or minValue by the bend value at the same index: a bend
// in the middle of its range leaves the value as it is, the top of the range gives maxValue,
// the bottom minValue. Values are first limited to minValue..maxValue.
// Throws std::invalid_argument ("Envelopes must have the same length") when the two vectors
// differ in length.
std::vector<double> bendEnvelope (const std::vector<double>& values, double minValue, double maxValue,
                                  const std::vector<double>& bendValues, double bendMinValue,
                                  double bendMaxValue);
