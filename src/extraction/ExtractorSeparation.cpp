#include "extraction/Extractor.h"

#include "extraction/CubicInterpolation.h"
#include "extraction/MedianFilter.h"
#include "extraction/ResidualSeparation.h"
#include "extraction/SpectralFrames.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace
{
// Per-frame thresholds: the envelope's table, padded to the residual's length with its last
// entry (as padToLength does), cut to the frame centres' span [hop, n - hop) and resampled
// to one value per frame. The cut is read straight from the table, without a padded copy.
std::vector<double> frameThresholds (const Envelope& envelope, int numSamples, int hop, int numFrames)
{
    const auto& table = envelope.values;
    const double fill = table.empty() ? 0.0 : table.back();

    std::vector<double> trimmed (static_cast<std::size_t> (std::max (0, numSamples - 2 * hop)));
    for (std::size_t j = 0; j < trimmed.size(); ++j)
    {
        const auto index = j + static_cast<std::size_t> (hop);
        trimmed[j] = index < table.size() ? table[index] : fill;
    }

    return interpolateCubic (trimmed, static_cast<std::size_t> (numFrames));
}

// Inverse transform of frames given as magnitudes with the analysed phases, added at their
// hop without a synthesis window.
class FrameSynthesiser
{
public:
    FrameSynthesiser (const SpectralFrameLayout& layoutToUse, int numBinsToUse)
        : layout (layoutToUse),
          numBins (numBinsToUse),
          fft (layoutToUse.order),
          transform (static_cast<std::size_t> (2 * layoutToUse.frameLength), 0.0f)
    {
    }

    // Single-precision cosines and sines of every phase of the channel, shared by both parts.
    void setPhases (const Spectrogram& spectrogram)
    {
        const auto size = spectrogram.phases.size();
        cosines.resize (size);
        sines.resize (size);

        for (std::size_t i = 0; i < size; ++i)
        {
            cosines[i] = std::cos (spectrogram.phases[i]);
            sines[i] = std::sin (spectrogram.phases[i]);
        }
    }

    void addFrame (const float* magnitudes, int frame, float* output, int numSamples)
    {
        const int d = layout.frameLength;
        const int last = numBins - 1;
        const auto offset = static_cast<std::size_t> (frame) * static_cast<std::size_t> (numBins);
        const float* cosine = cosines.data() + offset;
        const float* sine = sines.data() + offset;

        std::fill (transform.begin(), transform.end(), 0.0f);
        transform[0] = magnitudes[0];
        transform[static_cast<std::size_t> (2 * last)] = magnitudes[last];

        for (int b = 1; b < last; ++b)
        {
            transform[static_cast<std::size_t> (2 * b)] = magnitudes[b] * cosine[b];
            transform[static_cast<std::size_t> (2 * b + 1)] = magnitudes[b] * sine[b];
        }

        fft.performRealOnlyInverseTransform (transform.data());

        const long long start = static_cast<long long> (frame) * layout.hop;
        const auto count = static_cast<int> (std::min<long long> (d, numSamples - start));

        for (int j = 0; j < count; ++j)
            output[start + j] += transform[static_cast<std::size_t> (j)];
    }

private:
    SpectralFrameLayout layout;
    int numBins;
    juce::dsp::FFT fft;
    std::vector<float> transform, cosines, sines;
};
}

void Extractor::separateTonalAndNoise (const juce::AudioBuffer<float>& residual, int sampleRate,
                                       juce::AudioBuffer<float>& noiseOut, juce::AudioBuffer<float>& tonalOut,
                                       const Envelope& noiseEnvelope, const Envelope& tonalEnvelope) const
{
    if (sampleRate < 1)
        throw std::invalid_argument ("The sample rate must be positive");

    // The parts are cleared before the residual is read: keep a copy when they share it.
    if (&residual == &noiseOut || &residual == &tonalOut)
    {
        const juce::AudioBuffer<float> copy (residual);
        separateTonalAndNoise (copy, sampleRate, noiseOut, tonalOut, noiseEnvelope, tonalEnvelope);
        return;
    }

    const int numChannels = residual.getNumChannels();
    const int numSamples = residual.getNumSamples();

    for (auto* part : { &noiseOut, &tonalOut })
    {
        part->setSize (numChannels, numSamples, false, false, true);
        part->clear();
    }

    const auto layout = spectralFrameLayout (sampleRate, 1024);
    const int hop = layout.hop;

    if (numSamples < layout.frameLength)
        return;

    const int numFrames = numSamples / hop;
    const int numBins = layout.frameLength / 2 + 1;
    const auto noiseThresholds = frameThresholds (noiseEnvelope, numSamples, hop, numFrames);
    const auto tonalThresholds = frameThresholds (tonalEnvelope, numSamples, hop, numFrames);
    const auto binMedianLength = static_cast<int> (sampleRate / 48000.0 * 51);
    const auto frameMedianLength = static_cast<int> (sampleRate / 48000.0 * 17);

    // Everything below is allocated once and reused by every frame, bin and channel.
    Spectrogram spectrogram;
    FrameSynthesiser synthesiser (layout, numBins);
    std::vector<float> values (static_cast<std::size_t> (numBins)), median (values.size()), mask (values.size()),
        magnitudes (values.size());
    std::vector<float> column (static_cast<std::size_t> (numFrames)), columnMedian (column.size()),
        columnMask (column.size());
    std::vector<double> frameThreshold (1);
    std::vector<float> window;

    for (int c = 0; c < numChannels; ++c)
    {
        analyseSpectralFrames (residual.getReadPointer (c), numSamples, layout, spectrogram);
        jassert (spectrogram.numFrames == numFrames && spectrogram.numBins == numBins);
        synthesiser.setPhases (spectrogram);

        // Noise: bins that do not stand out against the median of their neighbouring bins.
        float* noise = noiseOut.getWritePointer (c);

        for (int k = 0; k < numFrames; ++k)
        {
            const float* frame = spectrogram.frameValues (k);
            std::copy (frame, frame + numBins, values.begin());
            medianFilter (values.data(), numBins, median.data(), binMedianLength, window);
            frameThreshold[0] = noiseThresholds.at (static_cast<std::size_t> (k));
            computeSoftMask (values, median, mask, frameThreshold);

            for (int b = 0; b < numBins; ++b)
                magnitudes[static_cast<std::size_t> (b)] = values[static_cast<std::size_t> (b)] * mask[static_cast<std::size_t> (b)];

            synthesiser.addFrame (magnitudes.data(), k, noise, numSamples);
        }

        // Tonal: each bin's running median over time, kept where the bin holds steady or rises.
        for (int b = 0; b < numBins; ++b)
        {
            for (int k = 0; k < numFrames; ++k)
                column[static_cast<std::size_t> (k)] = spectrogram.frameValues (k)[b];

            medianFilter (column.data(), numFrames, columnMedian.data(), frameMedianLength, window);
            computeSoftMask (columnMedian, column, columnMask, tonalThresholds);

            for (int k = 0; k < numFrames; ++k)
                spectrogram.frameValues (k)[b] = columnMask[static_cast<std::size_t> (k)] * columnMedian[static_cast<std::size_t> (k)];
        }

        float* tonal = tonalOut.getWritePointer (c);

        for (int k = 0; k < numFrames; ++k)
            synthesiser.addFrame (spectrogram.frameValues (k), k, tonal, numSamples);
    }
}
