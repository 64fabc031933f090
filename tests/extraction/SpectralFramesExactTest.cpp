/*
 * Checks that the batched spectral analysis gives exactly the same bits as the reference
 * frame-by-frame analysis. For each rate and base length it builds a layout, makes seeded noise
 * with periodic loud bursts, and runs the reference, the full batched analysis and a values-only
 * batched run. The float arrays are compared by raw bytes, so any difference in rounding or in the
 * sign of zero fails.
 */
#include "extraction/SpectralFrames.h"
#include "extraction/reference/ReferenceSpectralFrames.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Uniform noise in [-0.5, 0.5), kept at full size for the first 40 samples of every 700 and cut to
// 5 percent elsewhere, so frames see both bursts and quiet stretches; one seed always gives the
// same signal.
std::vector<float> noiseBurst (int length, juce::uint32 seed)
{
    juce::Random random (seed);
    std::vector<float> signal (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
        signal[static_cast<size_t> (i)] = (random.nextFloat() - 0.5f) * (i % 700 < 40 ? 1.0f : 0.05f);

    return signal;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    // The size check runs first, so memcmp never reads past the shorter vector; -0.0 and 0.0 count
    // as different.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), sizeof (float) * a.size()) == 0;
}
}

// The batched analysis gives the bits of the frame-by-frame one, with and without phases,
// for the onset's and the separation's frame lengths, at lengths that leave partial batches
// and frames reaching past the end.
TEST (SpectralFramesExact, MatchesTheFrameByFrameAnalysis)
{
    for (const auto& [sampleRate, baseLength] : { std::pair { 44100, 128 }, { 96000, 128 }, { 48000, 1024 },
                                                 { 96000, 1024 }, { 22050, 1024 }, { 8000, 128 } })
    {
        const auto layout = spectralFrameLayout (sampleRate, baseLength);

        for (const int length : { layout.hop, 3 * layout.hop + 5, 37 * layout.hop + 1, 20000 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " / " + juce::String (baseLength) + " / " + juce::String (length));
            // Seeding with the length gives each length its own signal.
            const auto signal = noiseBurst (length, static_cast<juce::uint32> (length));

            Spectrogram expected, full, valuesOnly;
            reference::analyseSpectralFrames (signal.data(), length, layout, expected);
            analyseSpectralFrames (signal.data(), length, layout, full);
            analyseSpectralFrames (signal.data(), length, layout, valuesOnly, SpectralContent::valuesOnly);

            ASSERT_EQ (expected.numFrames, full.numFrames);
            EXPECT_TRUE (sameBits (expected.values, full.values));
            EXPECT_TRUE (sameBits (expected.phases, full.phases));
            EXPECT_TRUE (sameBits (expected.values, valuesOnly.values));
            // A values-only run must leave phases empty, not filled.
            EXPECT_TRUE (valuesOnly.phases.empty());
        }
    }
}
