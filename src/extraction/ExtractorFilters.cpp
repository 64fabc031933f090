#include "extraction/Extractor.h"

#include "extraction/BufferOperations.h"
#include "extraction/PeakLimiter.h"
#include "extraction/TrackingFilter.h"

#include <algorithm>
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
    repeatTrackingLowPass (std::vector<const juce::AudioBuffer<float>*> { &input },
                           std::vector<juce::AudioBuffer<float>*> { &output }, cutoffCurve);
}

void Extractor::repeatTrackingLowPass (const std::vector<const juce::AudioBuffer<float>*>& inputs,
                                       const std::vector<juce::AudioBuffer<float>*>& outputs,
                                       const std::vector<double>& cutoffCurve) const
{
    if (inputs.size() != outputs.size())
        throw std::invalid_argument ("repeatTrackingLowPass: one output per input");

    // One rate for all four passes and the levelling, and one set of coefficients for every
    // pass of every buffer.
    const auto sampleRate = fileSampleRate.load();
    int maxLength = 0;
    std::vector<float*> channels;
    std::vector<int> lengths;

    for (size_t i = 0; i < inputs.size(); ++i)
    {
        const auto& input = *inputs[i];
        auto& output = *outputs[i];
        const int numChannels = input.getNumChannels();
        const int numSamples = input.getNumSamples();

        if (&output != &input && (output.getNumChannels() != numChannels || output.getNumSamples() != numSamples))
            output.setSize (numChannels, numSamples);

        // Without samples nothing is filtered or levelled.
        if (! hasSamples (input))
            continue;

        for (int c = 0; c < numChannels; ++c)
        {
            if (&output != &input)
                output.copyFrom (c, 0, input, c, 0, numSamples);

            channels.push_back (output.getWritePointer (c));
            lengths.push_back (numSamples);
        }

        maxLength = std::max (maxLength, numSamples);
    }

    if (channels.empty())
        return;

    const TrackingFilter filter (TrackingFilter::Type::lowPass, cutoffCurve, 2.0, sampleRate, maxLength);
    filter.processRepeated (channels.data(), lengths.data(), static_cast<int> (channels.size()), 4);

    for (size_t i = 0; i < outputs.size(); ++i)
        if (hasSamples (*inputs[i]))
            for (int c = 0; c < outputs[i]->getNumChannels(); ++c)
                levelChannel (*outputs[i], c, sampleRate);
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

    const auto windowLength = static_cast<int> (sampleRate * 2048.0 / 44100.0);
    const auto hopLength = static_cast<int> (static_cast<std::int64_t> (windowLength) * 512 / 2048);

    limitPeaksInPlace (buffer.getWritePointer (channel), n, 0.0, 0.01, 0.01, sampleRate, windowLength, hopLength);
}
