/*
 * Turns each channel of a buffer into an onset curve with one value per sample. The channel is
 * split into spectral frames, the squared change in each bin between neighbouring frames is summed
 * per frame, and these per-frame sums are interpolated cubically to the channel's length and then
 * delayed by one hop. firstDifference is a separate per-sample difference that can work in place.
 */
#include "extraction/OnsetFunction.h"

#include "extraction/CubicInterpolation.h"
#include "extraction/SpectralFrames.h"

#include <algorithm>

namespace
{
void takeShape (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    // The output is resized only when its shape differs from the input, so repeated calls with
    // matching shapes do not resize it.
    if (output.getNumChannels() != input.getNumChannels() || output.getNumSamples() != input.getNumSamples())
        output.setSize (input.getNumChannels(), input.getNumSamples());
}
}

std::vector<double> spectralFlux (const Spectrogram& spectrogram)
{
    std::vector<double> flux (static_cast<size_t> (spectrogram.numFrames));

    for (int frame = 0; frame < spectrogram.numFrames; ++frame)
    {
        const auto* current = spectrogram.frameValues (frame);
        const auto* previous = frame > 0 ? spectrogram.frameValues (frame - 1) : nullptr;
        double sum = 0.0;

        // Rises and falls count alike.
        for (int bin = 0; bin < spectrogram.numBins; ++bin)
        {
            // The first frame has no predecessor and is compared against silence, so its flux is
            // the sum of its squared bin values.
            const auto difference = static_cast<double> (previous != nullptr ? current[bin] - previous[bin] : current[bin]);
            sum += difference * difference;
        }

        flux[static_cast<size_t> (frame)] = sum;
    }

    return flux;
}

void firstDifference (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output)
{
    takeShape (input, output);

    const auto n = input.getNumSamples();

    if (n == 0)
        return;

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        const auto* in = input.getReadPointer (c);
        auto* out = output.getWritePointer (c);

        // From the end, so that the output may be the input.
        for (int i = n - 1; i > 0; --i)
            out[i] = in[i] - in[i - 1];

        // Sample 0 has no predecessor and is set to 0.
        out[0] = 0.0f;
    }
}

void computeOnsetFunction (const juce::AudioBuffer<float>& input, int sampleRate, juce::AudioBuffer<float>& output)
{
    takeShape (input, output);

    const auto n = input.getNumSamples();
    // The spectrogram object is reused for every channel.
    const auto layout = spectralFrameLayout (sampleRate, 128);
    Spectrogram spectrogram;

    for (int c = 0; c < input.getNumChannels(); ++c)
    {
        analyseSpectralFrames (input.getReadPointer (c), n, layout, spectrogram);

        auto* out = output.getWritePointer (c);

        // Shorter than one hop: no frame, so no change to detect.
        if (spectrogram.numFrames == 0)
        {
            std::fill (out, out + n, 0.0f);
            continue;
        }

        const auto perSample = interpolateCubic (spectralFlux (spectrogram), static_cast<size_t> (n));

        for (int j = 0; j < n; ++j)
            out[j] = static_cast<float> (perSample.at (static_cast<size_t> (std::max (0, j - layout.hop))));
    }
}
