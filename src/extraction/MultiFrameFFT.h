#pragma once

#include <juce_dsp/juce_dsp.h>

#include <complex>
#include <vector>

// Real-only forward and inverse transforms of several frames at once, bit for bit those of
// juce::dsp::FFT's own engine (the one JUCE uses when no platform library is built in): the
// same factors, twiddles, butterflies and order of operations, without the recursion, the
// complex scratch copies and the per-call lock, and with the frames side by side in SIMD
// lanes, each lane doing exactly the arithmetic of one scalar transform.
class MultiFrameFFT
{
public:
    // With allowWideLanes false the 256-bit lanes are not used even where the processor has
    // them (the results are the same either way).
    explicit MultiFrameFFT (int order, bool allowWideLanes = true);

    int getSize() const noexcept { return size; }

    // frames[f] holds getSize() real samples; bins[f] receives bins 0 .. getSize() / 2 as
    // interleaved real and imaginary parts (getSize() + 2 floats): the first getSize() + 2
    // values that performRealOnlyForwardTransform leaves in an array starting with the frame.
    void forward (const float* const* frames, float* const* bins, int numFrames);

    // bins[f] holds bins 0 .. getSize() / 2 interleaved (getSize() + 2 floats); frames[f]
    // receives getSize() real samples: what performRealOnlyInverseTransform leaves in the first
    // getSize() entries of an array starting with those bins (the bins above getSize() / 2 are
    // not read by that transform either).
    void inverse (const float* const* bins, float* const* frames, int numFrames);

    // One step of the reference engine's decimation: radix 4 or 2, and the length of each of
    // the radix sub-transforms it combines.
    struct Factor
    {
        int radix, length;
    };

private:
#if JUCE_USE_SIMD
    using Lanes = juce::dsp::SIMDRegister<float>;
    static constexpr int numLanes = static_cast<int> (Lanes::SIMDNumElements);
#else
    using Lanes = float;
    static constexpr int numLanes = 1;
#endif

    struct LaneComplex
    {
        Lanes re, im;
    };

    void buildPermutation (int inputOffset, int outputOffset, int stride, size_t level);
    void transformLanes (const std::vector<std::complex<float>>& twiddles, bool isInverse);

    int size = 1;
    std::vector<Factor> factors;
    std::vector<int> permutation;
    std::vector<std::complex<float>> forwardTwiddles, inverseTwiddles;
    std::vector<LaneComplex> work;

    // Eight frames at once where the processor has AVX: interleaved real and imaginary lanes,
    // 16 floats per point, aligned for 256-bit access.
    bool wide = false;
    std::vector<float> wideStorage;
    float* wideWork = nullptr;
};
