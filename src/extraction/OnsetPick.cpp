/*
 * Finds where the kick starts on channel 0: the first index from 1 on whose value reaches the
 * threshold, then the first later index where the function falls.
 */
#include "extraction/OnsetPick.h"

OnsetPosition pickOnset (const juce::AudioBuffer<float>& onsetFunction)
{
    constexpr double threshold = 40.96;
    OnsetPosition position;

    if (onsetFunction.getNumChannels() == 0)
        return position;

    const auto* values = onsetFunction.getReadPointer (0);
    const int length = onsetFunction.getNumSamples();

    int onset = 1;

    while (onset < length && static_cast<double> (values[onset]) < threshold)
        ++onset;

    // No value reaches the threshold, so both positions stay 0.
    if (onset >= length)
        return position;

    position.onset = onset;

    for (int i = onset + 1; i < length; ++i)
    {
        if (values[i] < values[i - 1])
        {
            position.peak = i;
            break;
        }
    }

    return position;
}
