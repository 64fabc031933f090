/*
 * Filters audio buffers in zero phase with a tracking filter that follows a per-sample curve, and
 * levels peaks with a limiter gain envelope. The low-pass uses a curve scale of 2.0 and the
 * band-pass a scale of 1.0 with a gain of 2. The repeated low-pass runs one set of coefficients
 * four times, clipping to unit range before each of the last three passes, then levels every
 * channel. Each entry point reads fileSampleRate once, so every stage of a call sees the same
 * rate.
 */
#include "extraction/Extractor.h"

#include "extraction/BufferOperations.h"
#include "extraction/PeakLimiter.h"
#include "extraction/TrackingFilter.h"

#include <cstdint>
#include <stdexcept>

namespace
{
// Without samples nothing is filtered and the curve is not read.
void trackingFilter (TrackingFilter::Type type, double curveScale, double sampleRate,
                     const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                     const std::vector<double>& curve)
{
    if (! hasSamples (input))
    {
        // A separate output still takes the input's shape, so callers always get a buffer sized
        // like the input; filtering in place leaves it as it is.
        if (&output != &input)
            output.setSize (input.getNumChannels(), input.getNumSamples());

        return;
    }

    const TrackingFilter filter (type, curve, curveScale, sampleRate, input.getNumSamples());
    filter.processZeroPhase (input, output);
}
}

void Extractor::trackingLowPass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                 const std::vector<double>& cutoffCurve) const
{
    trackingFilter (TrackingFilter::Type::lowPass, 2.0, fileSampleRate.load(), input, output, cutoffCurve);
}

void Extractor::trackingBandPass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                  const std::vector<double>& frequencyCurve) const
{
    trackingFilter (TrackingFilter::Type::bandPass, 1.0, fileSampleRate.load(), input, output, frequencyCurve);
    output.applyGain (2.0f);
}

void Extractor::repeatTrackingLowPass (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                       const std::vector<double>& cutoffCurve) const
{
    // One rate for all four passes and the levelling, and one set of coefficients for all passes.
    const auto sampleRate = fileSampleRate.load();

    if (! hasSamples (input))
    {
        // Going through the helper gives the empty case the same output shape as the single
        // filters.
        trackingFilter (TrackingFilter::Type::lowPass, 2.0, sampleRate, input, output, cutoffCurve);
        return;
    }

    const TrackingFilter filter (TrackingFilter::Type::lowPass, cutoffCurve, 2.0, sampleRate, input.getNumSamples());
    filter.processZeroPhase (input, output);

    for (int pass = 0; pass < 3; ++pass)
    {
        clipToUnit (output);
        filter.processZeroPhase (output, output);
    }

    for (int c = 0; c < output.getNumChannels(); ++c)
        levelChannel (output, c, sampleRate);
}

void Extractor::levelPeaks (juce::AudioBuffer<float>& buffer) const
{
    const auto sampleRate = fileSampleRate.load();

    for (int c = 0; c < buffer.getNumChannels(); ++c)
        levelChannel (buffer, c, sampleRate);
}

void Extractor::levelChannel (juce::AudioBuffer<float>& buffer, int channel, double sampleRate)
{
    if (channel < 0 || channel >= buffer.getNumChannels())
        throw std::out_of_range ("levelChannel: no such channel");

    const auto n = buffer.getNumSamples();

    if (n == 0)
        return;

    // Window and hop scale with the rate from 2048 and 512 at 44100 Hz; at 48000 Hz the window is
    // 2229 and the hop 2229·512/2048 = 557.
    const auto windowLength = static_cast<int> (sampleRate * 2048.0 / 44100.0);
    const auto hopLength = static_cast<int> (static_cast<std::int64_t> (windowLength) * 512 / 2048);

    auto* samples = buffer.getWritePointer (channel);
    // The limiter works on doubles, so the channel is copied out and written back as floats.
    const std::vector<double> input (samples, samples + n);
    const auto levelled = limiterGainEnvelope (input, 0.0, 0.01, 0.01, sampleRate, windowLength, hopLength);

    for (int i = 0; i < n; ++i)
        samples[i] = static_cast<float> (levelled[static_cast<size_t> (i)]);
}
