#pragma once

// 0 up to start, 1 from start + length, (1 - cos(pi * (x - start) / length)) / 2 between.
// length must be greater than 0.
double raisedCosineRamp (double x, double start, double length);
