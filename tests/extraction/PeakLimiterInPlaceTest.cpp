#include "extraction/PeakLimiter.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <limits>

// Levelling floats in place gives, sample for sample, the double-precision limiter's result on
// the same samples stored as floats: loud and quiet stretches, a NaN, windows longer and
// shorter than the hop, lengths that end inside a window.
TEST (PeakLimiterInPlace, MatchesTheLimiterOnDoubles)
{
    juce::Random random (17);

    for (const auto& [window, hop] : { std::pair { 2048, 512 }, { 2229, 557 }, { 4, 1 }, { 3, 7 }, { 1, 1 }, { 0, -2 } })
    {
        for (const int length : { 0, 1, 100, 5000, 20011 })
        {
            std::vector<float> samples (static_cast<size_t> (length));

            for (int i = 0; i < length; ++i)
                samples[static_cast<size_t> (i)] = (random.nextFloat() - 0.5f) * (i % 3000 < 400 ? 6.0f : 0.5f);

            if (length > 50)
                samples[37] = std::numeric_limits<float>::quiet_NaN();

            const std::vector<double> input (samples.begin(), samples.end());
            const auto expected = limiterGainEnvelope (input, 0.0, 0.01, 0.01, 48000.0, window, hop);
            limitPeaksInPlace (samples.data(), length, 0.0, 0.01, 0.01, 48000.0, window, hop);

            for (int i = 0; i < length; ++i)
            {
                const auto e = static_cast<float> (expected[static_cast<size_t> (i)]);
                const auto a = samples[static_cast<size_t> (i)];
                ASSERT_TRUE (a == e || (a != a && e != e)) << "window " << window << ", hop " << hop << ", sample " << i;
            }
        }
    }
}
