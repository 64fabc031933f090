/*
 * Converts levels between dB and 0..1 positions along a piecewise-linear scale, clamping inputs
 * outside its range.
 */
#include "extraction/LevelScale.h"

#include <algorithm>

float decibelsToPosition (float decibels)
{
    if (decibels < -100.0f)
        return 0.0f;

    // Levels above +6 dB clamp to position 1.
    const float c = std::min (decibels, 6.0f);

    if (c < -48.0f)
        return (c + 100.0f) * 0.1f / 52.0f;

    // Example: -30 dB gives 18 * 0.4 / 36 + 0.1 = 0.3, and positionToDecibels maps 0.3 back to
    // -30.
    if (c < -12.0f)
        return (c + 48.0f) * 0.4f / 36.0f + 0.1f;

    return (c + 12.0f) * 0.5f / 18.0f + 0.5f;
}

float positionToDecibels (float position)
{
    if (position < 0.0f)
        return -100.0f;

    const float q = std::min (position, 1.0f);

    if (q == 0.0f)
        return -100.0f;

    if (q < 0.1f)
        return q * 52.0f / 0.1f - 100.0f;

    if (q < 0.5f)
        return (q - 0.1f) * 36.0f / 0.4f - 48.0f;

    return (q - 0.5f) * 18.0f * 2.0f - 12.0f;
}
