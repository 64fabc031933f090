#include "extraction/Extractor.h"

#include "extraction/CubicInterpolation.h"
#include "extraction/MedianFilter.h"
#include "extraction/MultiFrameFFT.h"
#include "extraction/ResidualSeparation.h"
#include "extraction/SpectralFrames.h"

#include <juce_dsp/juce_dsp.h>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZAZIROVIR_SEPARATION_SSE 1
#else
 #define ZAZIROVIR_SEPARATION_SSE 0
#endif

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
    const auto numValues = static_cast<std::size_t> (std::max (0, numSamples - 2 * hop));

    return interpolateCubicStretch (table, static_cast<std::size_t> (hop), numValues, fill,
                                    static_cast<std::size_t> (numFrames));
}

// The soft masks of up to maxSequencesSideBySide values at once: the noise part keeps
// values[i] times the mask of medians[i] against values[i]; the tonal part (tonal true) keeps
// medians[i] times the mask of values[i] against medians[i]. out may be values.
void maskLanes (const float* numerators, const float* others, const float* thresholds, float* out, int count,
                bool tonal) noexcept
{
    int i = 0;

   #if ZAZIROVIR_SEPARATION_SSE
    // softMaskValue four at a time: minps (1, x) is 1 < x ? 1 : x and maxps (0, x) is
    // 0 > x ? 0 : x, NaN included.
    const auto zero = _mm_setzero_ps();
    const auto one = _mm_set1_ps (1.0f);

    for (; i + 4 <= count; i += 4)
    {
        const auto numerator = _mm_loadu_ps (numerators + i);
        const auto other = _mm_loadu_ps (others + i);
        const auto threshold = _mm_loadu_ps (thresholds + i);
        const auto sum = _mm_add_ps (numerator, other);
        const auto ratio = _mm_div_ps (numerator, sum);
        const auto mapped = _mm_div_ps (_mm_sub_ps (ratio, threshold), _mm_sub_ps (one, threshold));
        const auto clamped = _mm_max_ps (zero, _mm_min_ps (one, mapped));
        const auto mask = _mm_and_ps (_mm_cmpgt_ps (sum, zero), clamped);
        _mm_storeu_ps (out + i, tonal ? _mm_mul_ps (mask, other) : _mm_mul_ps (other, mask));
    }
   #endif

    for (; i < count; ++i)
    {
        const auto mask = softMaskValue (numerators[i], others[i], thresholds[i]);
        out[i] = tonal ? mask * others[i] : others[i] * mask;
    }
}

// Inverse transforms of frames given as magnitudes with the analysed phases, added at their
// hop without a synthesis window, in frame order. Frames are transformed a batch at a time.
class FrameSynthesiser
{
public:
    static constexpr int framesPerBatch = 8;

    FrameSynthesiser (const SpectralFrameLayout& layoutToUse, int numBinsToUse)
        : layout (layoutToUse),
          numBins (numBinsToUse),
          fft (layoutToUse.order),
          bins (framesPerBatch * binsSize()),
          samples (framesPerBatch * static_cast<std::size_t> (layoutToUse.frameLength)),
          cosines (framesPerBatch * static_cast<std::size_t> (numBinsToUse)),
          sines (cosines.size())
    {
        for (std::size_t f = 0; f < framesPerBatch; ++f)
        {
            binInputs.push_back (bins.data() + f * binsSize());
            sampleOutputs.push_back (samples.data() + f * static_cast<std::size_t> (layout.frameLength));
        }
    }

    // Single-precision cosines and sines of the phases of a batch of frames' bins, shared by
    // both parts, for the bins that either part gives a magnitude. A bin that both parts
    // silence adds nothing whatever its phase (a zero product of either sign changes no sum),
    // so its phase is not worked out, unless its parts are NaN, whose product with 0 is not 0.
    void setPhases (const Spectrogram& spectrogram, const float* noiseMagnitudes, const float* tonalMagnitudes,
                    int firstFrame, int count)
    {
        jassert (count <= framesPerBatch);
        batchStart = firstFrame;

        for (int f = 0; f < count; ++f)
        {
            const int k = firstFrame + f;
            const auto offset = static_cast<std::size_t> (k) * static_cast<std::size_t> (numBins);
            const float* parts = spectrogram.parts.data() + 2 * offset;
            float* cosine = cosines.data() + static_cast<std::size_t> (f) * static_cast<std::size_t> (numBins);
            float* sine = sines.data() + static_cast<std::size_t> (f) * static_cast<std::size_t> (numBins);

            for (int b = 1; b < numBins - 1; ++b)
            {
                const auto i = offset + static_cast<std::size_t> (b);
                const float re = parts[2 * b], im = parts[2 * b + 1];
                const bool needed = noiseMagnitudes[i] != 0.0f || tonalMagnitudes[i] != 0.0f || re != re || im != im;

                if (! needed)
                {
                    cosine[b] = sine[b] = 0.0f;
                    continue;
                }

                const auto phase = spectrogram.partsPhase (k, b);
                cosine[b] = std::cos (phase);
                sine[b] = std::sin (phase);
            }
        }
    }

    // Adds frames firstFrame .. firstFrame + count - 1 of the batch whose phases were set last,
    // with magnitudes[0 .. count - 1].
    void addFrames (const float* const* magnitudes, int firstFrame, int count, float* output, int numSamples)
    {
        jassert (count <= framesPerBatch);

        for (int f = 0; f < count; ++f)
            setBins (magnitudes[f], firstFrame + f, bins.data() + static_cast<std::size_t> (f) * binsSize());

        fft.inverse (binInputs.data(), sampleOutputs.data(), count);

        const int d = layout.frameLength;

        for (int f = 0; f < count; ++f)
        {
            const long long start = static_cast<long long> (firstFrame + f) * layout.hop;
            const auto length = static_cast<int> (std::min<long long> (d, numSamples - start));
            const float* frameSamples = sampleOutputs[static_cast<std::size_t> (f)];

            for (int j = 0; j < length; ++j)
                output[start + j] += frameSamples[j];
        }
    }

private:
    std::size_t binsSize() const noexcept { return static_cast<std::size_t> (layout.frameLength + 2); }

    // Bins 0 and d/2 are real; the others take the frame's phases.
    void setBins (const float* magnitudes, int frame, float* transform) const noexcept
    {
        const int last = numBins - 1;
        const auto offset = static_cast<std::size_t> (frame - batchStart) * static_cast<std::size_t> (numBins);
        const float* cosine = cosines.data() + offset;
        const float* sine = sines.data() + offset;

        transform[0] = magnitudes[0];
        transform[1] = 0.0f;
        transform[2 * last] = magnitudes[last];
        transform[2 * last + 1] = 0.0f;

        for (int b = 1; b < last; ++b)
        {
            transform[2 * b] = magnitudes[b] * cosine[b];
            transform[2 * b + 1] = magnitudes[b] * sine[b];
        }
    }

    SpectralFrameLayout layout;
    int numBins;
    MultiFrameFFT fft;
    std::vector<float> bins, samples, cosines, sines;
    int batchStart = 0;
    std::vector<const float*> binInputs;
    std::vector<float*> sampleOutputs;
};
}

void Extractor::separateTonalAndNoise (const juce::AudioBuffer<float>& residual, int sampleRate,
                                       juce::AudioBuffer<float>& noiseOut, juce::AudioBuffer<float>& tonalOut,
                                       const Envelope& noiseEnvelope, const Envelope& tonalEnvelope) const
{
    SeparationScratch scratch;
    separateTonalAndNoise (residual, sampleRate, noiseOut, tonalOut, noiseEnvelope, tonalEnvelope, scratch);
}

void Extractor::separateTonalAndNoise (const juce::AudioBuffer<float>& residual, int sampleRate,
                                       juce::AudioBuffer<float>& noiseOut, juce::AudioBuffer<float>& tonalOut,
                                       const Envelope& noiseEnvelope, const Envelope& tonalEnvelope,
                                       SeparationScratch& scratch) const
{
    if (sampleRate < 1)
        throw std::invalid_argument ("The sample rate must be positive");

    // The parts are cleared before the residual is read: keep a copy when they share it.
    if (&residual == &noiseOut || &residual == &tonalOut)
    {
        const juce::AudioBuffer<float> copy (residual);
        separateTonalAndNoise (copy, sampleRate, noiseOut, tonalOut, noiseEnvelope, tonalEnvelope, scratch);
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

    // Everything below is allocated once and reused by every frame, bin and channel (and, in
    // the scratch, by the next separation).
    auto& spectrogram = scratch.spectrogram;
    FrameSynthesiser synthesiser (layout, numBins);
    const auto binCount = static_cast<std::size_t> (numBins);
    auto& window = scratch.medianScratch;
    auto& interleaved = scratch.interleaved;
    auto& interleavedMedians = scratch.interleavedMedians;
    auto& interleavedMagnitudes = scratch.interleavedMagnitudes;
    auto& interleavedColumns = scratch.interleavedColumns;
    interleaved.resize (maxSequencesSideBySide * binCount);
    interleavedMedians.resize (interleaved.size());
    interleavedMagnitudes.resize (interleaved.size());
    interleavedColumns.resize (maxSequencesSideBySide * static_cast<std::size_t> (numFrames));

    // The tonal thresholds as the soft mask uses them; a missing one throws as a range-tested
    // read of the mask would.
    auto& tonalMaskThresholds = scratch.tonalMaskThresholds;
    tonalMaskThresholds.resize (static_cast<std::size_t> (numFrames));

    for (std::size_t k = 0; k < tonalMaskThresholds.size(); ++k)
        tonalMaskThresholds[k] = softMaskThreshold (tonalThresholds.at (std::min (k, tonalThresholds.size() - 1)));

    // The noise magnitudes of every frame, and the rows of a batch of frames to synthesise.
    auto& noiseMagnitudes = scratch.noiseMagnitudes;
    noiseMagnitudes.resize (static_cast<std::size_t> (numFrames) * binCount);
    std::vector<const float*> rows (FrameSynthesiser::framesPerBatch);

    for (int c = 0; c < numChannels; ++c)
    {
        analyseSpectralFrames (residual.getReadPointer (c), numSamples, layout, spectrogram,
                               SpectralContent::valuesAndParts);
        jassert (spectrogram.numFrames == numFrames && spectrogram.numBins == numBins);

        // Noise: bins that do not stand out against the median of their neighbouring bins. The
        // bins of several frames at a time, side by side.
        for (int first = 0; first < numFrames; first += maxSequencesSideBySide)
        {
            const int numInGroup = std::min (maxSequencesSideBySide, numFrames - first);

            for (int f = 0; f < numInGroup; ++f)
            {
                const float* frame = spectrogram.frameValues (first + f);

                for (int b = 0; b < numBins; ++b)
                    interleaved[static_cast<std::size_t> (b * maxSequencesSideBySide + f)] = frame[b];
            }

            medianFilterSideBySide (interleaved.data(), maxSequencesSideBySide, interleavedMedians.data(),
                                    maxSequencesSideBySide, numInGroup, numBins, binMedianLength, window);

            // Each bin keeps its magnitude times the soft mask of its median against it, with
            // its frame's threshold; worked in the interleaved layout, then laid out by frame.
            float thresholds[maxSequencesSideBySide] = {};

            for (int f = 0; f < numInGroup; ++f)
                thresholds[f] = softMaskThreshold (noiseThresholds.at (static_cast<std::size_t> (first + f)));

            for (int b = 0; b < numBins; ++b)
            {
                const auto offset = static_cast<std::size_t> (b) * maxSequencesSideBySide;
                maskLanes (interleavedMedians.data() + offset, interleaved.data() + offset, thresholds,
                           interleavedMagnitudes.data() + offset, maxSequencesSideBySide, false);
            }

            for (int f = 0; f < numInGroup; ++f)
            {
                float* magnitudes = noiseMagnitudes.data() + static_cast<std::size_t> (first + f) * binCount;

                for (int b = 0; b < numBins; ++b)
                    magnitudes[b] = interleavedMagnitudes[static_cast<std::size_t> (b * maxSequencesSideBySide + f)];
            }
        }

        // Tonal: each bin's running median over time, kept where the bin holds steady or rises.
        // Several bins at a time, side by side; every column is read before it is replaced.
        for (int first = 0; first < numBins; first += maxSequencesSideBySide)
        {
            const int numInGroup = std::min (maxSequencesSideBySide, numBins - first);
            medianFilterSideBySide (spectrogram.values.data() + first, static_cast<std::size_t> (numBins),
                                    interleavedColumns.data(), maxSequencesSideBySide, numInGroup, numFrames,
                                    frameMedianLength, window);

            // Each value becomes its median times the soft mask of the value against the median,
            // with the frame's threshold.
            for (int k = 0; k < numFrames; ++k)
            {
                float* frame = spectrogram.frameValues (k) + first;
                const float* medians = interleavedColumns.data() + static_cast<std::size_t> (k) * maxSequencesSideBySide;
                float thresholds[maxSequencesSideBySide];
                std::fill (thresholds, thresholds + maxSequencesSideBySide, tonalMaskThresholds[static_cast<std::size_t> (k)]);
                maskLanes (frame, medians, thresholds, frame, numInGroup, true);
            }
        }

        // The tonal magnitudes now stand in the spectrogram's values. Both parts, a batch of
        // frames at a time.
        float* noise = noiseOut.getWritePointer (c);
        float* tonal = tonalOut.getWritePointer (c);

        for (int first = 0; first < numFrames; first += FrameSynthesiser::framesPerBatch)
        {
            const int count = std::min (FrameSynthesiser::framesPerBatch, numFrames - first);
            synthesiser.setPhases (spectrogram, noiseMagnitudes.data(), spectrogram.values.data(), first, count);

            for (int f = 0; f < count; ++f)
                rows[static_cast<std::size_t> (f)] = noiseMagnitudes.data() + static_cast<std::size_t> (first + f) * binCount;

            synthesiser.addFrames (rows.data(), first, count, noise, numSamples);

            for (int f = 0; f < count; ++f)
                rows[static_cast<std::size_t> (f)] = spectrogram.frameValues (first + f);

            synthesiser.addFrames (rows.data(), first, count, tonal, numSamples);
        }
    }
}
