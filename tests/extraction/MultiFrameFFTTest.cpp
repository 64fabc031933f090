#include "extraction/MultiFrameFFT.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Frames of random values with exact zeros, negative zeros and repeated values mixed in, so
// that the signs of zero results and equal inputs are exercised too.
std::vector<std::vector<float>> makeFrames (int numFrames, int length, juce::Random& random)
{
    std::vector<std::vector<float>> frames (static_cast<size_t> (numFrames));

    for (auto& frame : frames)
    {
        frame.resize (static_cast<size_t> (2 * length));

        for (auto& value : frame)
        {
            const auto pick = random.nextInt (10);
            value = pick == 0 ? 0.0f : pick == 1 ? -0.0f : pick == 2 ? 0.25f : random.nextFloat() * 2.0f - 1.0f;
        }
    }

    return frames;
}

bool sameBits (const float* a, const float* b, int count)
{
    return std::memcmp (a, b, sizeof (float) * static_cast<size_t> (count)) == 0;
}
}

// Every frame, whatever its place in a batch, gets exactly the bits of JUCE's transform, with
// the widest lanes the processor has and with the narrow ones.
TEST (MultiFrameFFT, MatchesJuceTransformsBitForBit)
{
    juce::Random random (11);

    for (int order = 1; order <= 12; ++order)
    {
        for (const bool wide : { true, false })
        {
            const int size = 1 << order;
            juce::dsp::FFT reference (order);
            MultiFrameFFT transform (order, wide);
            ASSERT_EQ (size, transform.getSize());

            for (const int numFrames : { 1, 3, 4, 9, 17 })
            {
                SCOPED_TRACE (juce::String (order) + " / " + juce::String (numFrames) + (wide ? " wide" : " narrow"));
                auto frames = makeFrames (numFrames, size, random);

                // Forward: the first size + 2 values of the in-place transform.
                std::vector<std::vector<float>> bins (frames.size(), std::vector<float> (static_cast<size_t> (size + 2)));
                std::vector<const float*> inputs;
                std::vector<float*> outputs;

                for (size_t f = 0; f < frames.size(); ++f)
                {
                    inputs.push_back (frames[f].data());
                    outputs.push_back (bins[f].data());
                }

                transform.forward (inputs.data(), outputs.data(), numFrames);

                for (size_t f = 0; f < frames.size(); ++f)
                {
                    auto expected = frames[f];
                    reference.performRealOnlyForwardTransform (expected.data(), false);
                    EXPECT_TRUE (sameBits (expected.data(), bins[f].data(), size + 2)) << "forward frame " << f;
                }

                // Inverse: from the lower bins (the upper half of the array holds noise that the
                // transform must ignore) to the first size values.
                auto spectra = makeFrames (numFrames, size, random);
                std::vector<std::vector<float>> samples (frames.size(), std::vector<float> (static_cast<size_t> (size)));
                inputs.clear();
                outputs.clear();

                for (size_t f = 0; f < frames.size(); ++f)
                {
                    inputs.push_back (spectra[f].data());
                    outputs.push_back (samples[f].data());
                }

                transform.inverse (inputs.data(), outputs.data(), numFrames);

                for (size_t f = 0; f < frames.size(); ++f)
                {
                    auto expected = spectra[f];
                    reference.performRealOnlyInverseTransform (expected.data());
                    EXPECT_TRUE (sameBits (expected.data(), samples[f].data(), size)) << "inverse frame " << f;
                }
            }
        }
    }
}

TEST (MultiFrameFFT, RejectsOrdersWithoutATransform)
{
    EXPECT_THROW (MultiFrameFFT (0), std::invalid_argument);
    EXPECT_THROW (MultiFrameFFT (-3), std::invalid_argument);
}
