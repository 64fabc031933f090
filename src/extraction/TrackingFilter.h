#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// A zero-phase state-variable (TPT) filter whose cutoff follows a per-sample curve. Each
// sample's coefficients are worked out once, with the arithmetic of
// juce::dsp::StateVariableTPTFilter<float> after setCutoffFrequency, and reused by every
// channel and every pass, so the output matches that filter retuned at every sample.
class TrackingFilter
{
public:
    enum class Type
    {
        lowPass,
        bandPass
    };

    // Coefficients for numSamples samples: the cutoff of sample j is
    // min(0.98 * sampleRate / 2, curveScale * curve[min(j, curve size - 1)]). The curve is read
    // with range-tested access, so an empty curve throws std::out_of_range when numSamples > 0.
    TrackingFilter (Type type, const std::vector<double>& curve, double curveScale, double sampleRate, int numSamples);

    int getNumSamples() const noexcept { return static_cast<int> (coefficients.size()); }

    // Filters every channel forwards, then backwards, clearing the state before each pass of
    // each channel. The output is resized to the input's shape; it may be the input itself.
    // The input must have getNumSamples() samples.
    void processZeroPhase (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) const;

private:
    struct Coefficients
    {
        float g = 0.0f;
        float gPlusR2 = 0.0f;
        float h = 0.0f;
    };

    template <bool bandPass, int numLanes>
    void filterChannels (const float* const* inputs, float* const* outputs) const noexcept;

    Type type;
    std::vector<Coefficients> coefficients;
};
