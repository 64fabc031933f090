/*
 * Tests the frame layout and the spectral analysis against independent computations: the frame
 * length chosen per rate, the frame count, and each frame's spectrum against a direct
 * double-precision transform. The helpers rebuild the framing by hand: frames overlap by half,
 * frame 0 has its first half doubled instead of windowed, and samples past the end count as zero.
 * Bin 0 and the top bin are compared as signed real values with zero phase, the other bins as
 * magnitude and phase.
 */
#include "extraction/SpectralFrames.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// The symmetric Hann window scaled so that its values add up to its length.
std::vector<double> normalisedHann (int length)
{
    std::vector<double> window (static_cast<size_t> (length));
    double sum = 0.0;

    for (int i = 0; i < length; ++i)
    {
        // The denominator length - 1 makes both ends zero; length must be at least 2.
        window[static_cast<size_t> (i)] = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (length - 1));
        sum += window[static_cast<size_t> (i)];
    }

    for (auto& w : window)
        w *= length / sum;

    return window;
}

// The spectrum that a frame should have, by a direct transform in double precision.
std::vector<std::complex<double>> expectedSpectrum (const std::vector<float>& signal, int frame, int d)
{
    // h is the hop: frame f starts at sample f * h and spans d samples.
    const auto h = d / 2;
    const auto window = normalisedHann (d);
    std::vector<double> frameData (static_cast<size_t> (d));

    for (int j = 0; j < d; ++j)
    {
        const auto index = static_cast<size_t> (frame * h + j);
        // Indices past the signal's end read as zero, as for frames that reach past the end.
        const auto x = index < signal.size() ? static_cast<double> (signal[index]) : 0.0;
        // Frame 0 doubles its first h samples instead of windowing them; its second half is
        // windowed as usual.
        frameData[static_cast<size_t> (j)] = (frame == 0 && j < h) ? 2.0 * x : x * window[static_cast<size_t> (j)];
    }

    std::vector<std::complex<double>> spectrum (static_cast<size_t> (h + 1));

    // Only bins 0 to h are summed, since the other bins of a real input mirror them; d = 64 gives
    // 33 bins, each a plain O(d) sum.
    for (int b = 0; b <= h; ++b)
        for (int j = 0; j < d; ++j)
            spectrum[static_cast<size_t> (b)] += frameData[static_cast<size_t> (j)]
                                               * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * b * j / d);

    return spectrum;
}

// Uniform noise in [-1, 1), repeatable for a given seed.
std::vector<float> noise (int length, int seed)
{
    juce::Random random (seed);
    std::vector<float> signal (static_cast<size_t> (length));

    for (auto& x : signal)
        x = random.nextFloat() * 2.0f - 1.0f;

    return signal;
}
}

TEST (SpectralFrames, FrameLengthPerRate)
{
    // Each row gives the expected frame length for bases 128 and 1024; both are powers of two that
    // grow with the rate, e.g. 96000 Hz gives 256 and 2048.
    const struct { int rate, onsetLength, separationLength; } cases[] = {
        { 8000, 16, 128 },    { 11025, 32, 256 },   { 16000, 32, 256 },   { 22050, 64, 512 },
        { 32000, 64, 512 },   { 44100, 128, 1024 }, { 48000, 128, 1024 }, { 88200, 256, 2048 },
        { 96000, 256, 2048 }, { 176400, 512, 4096 }, { 192000, 512, 4096 },
    };

    for (const auto& c : cases)
    {
        for (const auto& [base, expected] : { std::pair { 128, c.onsetLength }, std::pair { 1024, c.separationLength } })
        {
            const auto layout = spectralFrameLayout (c.rate, base);
            EXPECT_EQ (layout.frameLength, expected) << c.rate << " Hz, base " << base;
            // order must satisfy 1 << order == frameLength, and the hop must be half the frame
            // length.
            EXPECT_EQ (1 << layout.order, layout.frameLength) << c.rate << " Hz, base " << base;
            EXPECT_EQ (layout.hop, layout.frameLength / 2) << c.rate << " Hz, base " << base;
        }
    }
}

TEST (SpectralFrames, DegenerateRatesStillGiveAHop)
{
    // Zero, tiny and negative rates must still give a hop of at least 1 and a frame of twice the
    // hop.
    for (const auto rate : { 0, 1, 100, -44100 })
    {
        const auto layout = spectralFrameLayout (rate, 128);
        EXPECT_GE (layout.hop, 1) << rate;
        EXPECT_EQ (layout.frameLength, 2 * layout.hop) << rate;
    }
}

TEST (SpectralFrames, FrameCountIsLengthOverHop)
{
    const auto layout = spectralFrameLayout (48000, 128);
    const auto signal = noise (1000, 1);

    // At 48 kHz with base 128 the hop is 64, so frames = length / 64 rounded down: 1000 gives 15
    // (960 samples), 63 gives 0; bins = hop + 1 = 65.
    for (const auto& [length, frames] : { std::pair { 0, 0 }, { 63, 0 }, { 64, 1 }, { 127, 1 }, { 128, 2 }, { 1000, 15 } })
    {
        Spectrogram spectrogram;
        analyseSpectralFrames (signal.data(), length, layout, spectrogram);
        EXPECT_EQ (spectrogram.numFrames, frames) << length;
        EXPECT_EQ (spectrogram.numBins, 65);
        EXPECT_EQ (spectrogram.values.size(), static_cast<size_t> (frames * 65));
        EXPECT_EQ (spectrogram.phases.size(), static_cast<size_t> (frames * 65));
    }
}

TEST (SpectralFrames, MatchesADirectTransformOfTheWindowedFrames)
{
    // 300 samples at d = 64: the first frame (half unwindowed), inner frames and frames
    // that reach past the end of the channel.
    const auto layout = spectralFrameLayout (22050, 128);
    // 22050 Hz with base 128 gives d = 64 and hop 32; 300 samples yield 300 / 32 = 9 frames, and
    // frame 8 reads samples 256 to 319, past the end.
    ASSERT_EQ (layout.frameLength, 64);

    const auto signal = noise (300, 7);
    Spectrogram spectrogram;
    analyseSpectralFrames (signal.data(), static_cast<int> (signal.size()), layout, spectrogram);
    ASSERT_EQ (spectrogram.numFrames, 9);

    for (int frame = 0; frame < spectrogram.numFrames; ++frame)
    {
        const auto expected = expectedSpectrum (signal, frame, 64);
        const auto* values = spectrogram.frameValues (frame);
        const auto* phases = spectrogram.framePhases (frame);

        // The end bins keep their sign.
        EXPECT_NEAR (values[0], expected[0].real(), 1e-4) << "frame " << frame;
        EXPECT_NEAR (values[32], expected[32].real(), 1e-4) << "frame " << frame;
        EXPECT_EQ (phases[0], 0.0f);
        EXPECT_EQ (phases[32], 0.0f);

        for (int bin = 1; bin < 32; ++bin)
        {
            const auto& e = expected[static_cast<size_t> (bin)];
            EXPECT_NEAR (values[bin], std::abs (e), 1e-4) << "frame " << frame << " bin " << bin;
            // Inner bins hold magnitudes, so they can never be negative.
            EXPECT_GE (values[bin], 0.0f);

            // Phase is only checked where the magnitude exceeds 0.01, since the angle of a
            // near-zero bin is mostly rounding.
            if (std::abs (e) > 1e-2)
            {
                // remainder wraps the difference into [-pi, pi], so a phase near +pi passes
                // against an expected one near -pi.
                const auto phaseError = std::remainder (phases[bin] - std::arg (e), 2.0 * juce::MathConstants<double>::pi);
                EXPECT_NEAR (phaseError, 0.0, 1e-3) << "frame " << frame << " bin " << bin;
            }
        }
    }
}

TEST (SpectralFrames, ConstantInputShowsTheWindowSumAndTheUnwindowedFirstHalf)
{
    // The window adds up to d, so an inner frame of ones has d at bin 0; frame 0 has its
    // first half unwindowed and doubled.
    const auto layout = spectralFrameLayout (48000, 128);
    // 512 samples at hop 64 give 8 frames, 0 to 7.
    const std::vector<float> ones (512, 1.0f);
    Spectrogram spectrogram;
    analyseSpectralFrames (ones.data(), 512, layout, spectrogram);

    // Frame 0: the doubled first half gives 2 * 64, and the second half of the window adds half of
    // its sum of 128, i.e. 64.
    EXPECT_NEAR (spectrogram.frameValues (0)[0], 2.0f * 64.0f + 64.0f, 1e-3f);
    EXPECT_NEAR (spectrogram.frameValues (1)[0], 128.0f, 1e-3f);
    EXPECT_NEAR (spectrogram.frameValues (3)[0], 128.0f, 1e-3f);
    // The last frame reaches past the end: only its first half holds ones.
    EXPECT_NEAR (spectrogram.frameValues (7)[0], 64.0f, 1e-3f);
}
