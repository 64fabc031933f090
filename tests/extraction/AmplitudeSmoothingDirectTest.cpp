#include "extraction/AmplitudeShaping.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstring>

// The pipeline's time constant called directly (with the ramp's poles kept from the forward
// pass for the backward one) smooths exactly as through a function object: onsets at the
// start, inside the table, near and past its end, at several rates.
TEST (AmplitudeSmoothingDirect, SameAsThroughAFunctionObject)
{
    juce::Random random (6);
    std::vector<double> table (30000);

    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (i / 1000) % 2 == 0 ? 0.8 : random.nextDouble();

    for (const double sampleRate : { 44100.0, 96000.0 })
    {
        for (const int onset : { 0, 1, 5000, 29000, 29999, 40000 })
        {
            const amplitudeTimeConstant timeConstant (onset, sampleRate);
            const auto direct = smoothAmplitudeEnvelope (table, timeConstant, sampleRate);
            const auto throughFunction = smoothAmplitudeEnvelope (table, TimeConstantFunction (timeConstant), sampleRate);
            ASSERT_EQ (direct.size(), throughFunction.size());
            EXPECT_EQ (std::memcmp (direct.data(), throughFunction.data(), sizeof (double) * direct.size()), 0)
                << "onset " << onset << " at " << sampleRate;
        }
    }
}
