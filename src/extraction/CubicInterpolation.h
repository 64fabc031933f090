#pragma once

#include <cstddef>
#include <vector>

// Resamples values to count entries by piecewise cubic interpolation; the first and last
// entries are the first and last of values. Empty values or a count of 0 give an empty vector.
std::vector<double> interpolateCubic (const std::vector<double>& values, std::size_t count);

// interpolateCubic of numValues values taken from table[offset ...], where entries past the
// table's end read fill: the same as interpolating that stretch of the table padded with
// fill, without building it. Only the entries the interpolation reads are looked at.
std::vector<double> interpolateCubicStretch (const std::vector<double>& table, std::size_t offset,
                                             std::size_t numValues, double fill, std::size_t count);

// The cubic between points[1] and points[2] at the fraction mu; points holds exactly four values.
double interpolateCubicPoint (const std::vector<double>& points, double mu);
