/*
 * Computes the discrete Fourier transform of several equal-length real frames at once, one frame
 * per SIMD lane. The constructor splits the size into radix-4 steps with one final radix-2 step
 * for odd orders, and derives from those steps the input permutation and the forward and inverse
 * twiddle tables. forward and inverse copy each frame, permuted, into the shared work buffer, then
 * run the butterflies level by level with the deepest level first, then copy out the bins or
 * samples. When AVX is allowed and present at run time, the eight-lane wideWork buffer takes the
 * place of work.
 */
#include "extraction/MultiFrameFFT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

// Eight frames at once where the compiler can build for AVX and the processor has it.
#if defined(__GNUC__) && defined(__x86_64__)
 #include <immintrin.h>
 // This only says the compiler can emit AVX code; hasAvx still decides at run time whether that
 // code runs.
 #define ZAZIROVIR_FFT_AVX 1
#else
 #define ZAZIROVIR_FFT_AVX 0
#endif

namespace
{
// The twiddle table of JUCE's own engine: the first quarter from the double-precision
// cosine and sine, the rest by its symmetries, in the same order of assignments.
std::vector<std::complex<float>> makeTwiddles (int size, bool inverse)
{
    std::vector<std::complex<float>> table (static_cast<size_t> (size));
    // The forward table holds e^(-2πi k/N) and the inverse table holds e^(+2πi k/N); only the sign
    // of the step differs.
    const auto step = (inverse ? 2.0 : -2.0) * juce::MathConstants<double>::pi / static_cast<double> (size);
    const auto entry = [&] (int i) -> std::complex<float>& { return table[static_cast<size_t> (i)]; };

    // For sizes up to 4 every entry comes from cos and sin directly. Larger tables compute only
    // the first quarter this way and fill the rest from it.
    const auto direct = size <= 4 ? size : size / 4;

    for (int i = 0; i < direct; ++i)
    {
        const auto phase = i * step;
        entry (i) = { static_cast<float> (std::cos (phase)), static_cast<float> (std::sin (phase)) };
    }

    if (size <= 4)
        return table;

    // Each entry in the second quarter is the entry a quarter turn back, multiplied by -i
    // (forward) or +i (inverse). For size 8 and forward, entry 2 is entry 0 (1, 0) turned into (0,
    // -1).
    for (int i = size / 4; i < size / 2; ++i)
    {
        const auto other = entry (i - size / 4);
        entry (i) = { inverse ? -other.imag() : other.imag(), inverse ? other.real() : -other.real() };
    }

    // Set exactly to -1 instead of computing cos(π), which would not give exactly -1 in float.
    entry (size / 2) = { -1.0f, 0.0f };

    // The upper half mirrors the lower half as conjugates. For size 8, entry 5 is conj(entry 3),
    // and entry 4 becomes the conjugate of the value just stored.
    for (int i = size / 2; i < size; ++i)
        entry (i) = std::conj (entry (size / 2 - (i - size / 2)));

    return table;
}

#if ZAZIROVIR_FFT_AVX
constexpr int wideLanes = 8;
// A point is 8 real parts followed by 8 imaginary parts, so 16 floats (64 bytes), which keeps
// every point on a 32-byte boundary once the first one is.
constexpr size_t wideFloatsPerPoint = 2 * wideLanes;

bool hasAvx() noexcept
{
    // The function-local static queries the processor only once, on the first call, and later
    // calls reuse that answer.
    static const bool available = __builtin_cpu_supports ("avx");
    return available;
}

#endif
}

MultiFrameFFT::MultiFrameFFT (int order, bool allowWideLanes)
{
    // The upper bound keeps 1 << order inside int and keeps the tables to a bounded size.
    if (order < 1 || order > 24)
        throw std::invalid_argument ("The transform order must lie between 1 and 24");

    size = 1 << order;

    // Radix 4 while it divides, then one radix-2 step for odd orders.
    for (int n = size; n > 1;)
    {
        // For size 8: 8 % 4 == 0 gives {4, 2}, then 2 gives {2, 1}. For size 32: {4, 8}, {4, 2},
        // {2, 1}. The last factor always has length 1.
        const int radix = n % 4 == 0 ? 4 : 2;
        n /= radix;
        factors.push_back ({ radix, n });
    }

    permutation.resize (static_cast<size_t> (size));
    // This needs factors to be complete, because it recurses through them from level 0 down to the
    // factor of length 1.
    buildPermutation (0, 0, 1, 0);

    forwardTwiddles = makeTwiddles (size, false);
    inverseTwiddles = makeTwiddles (size, true);
    work.resize (static_cast<size_t> (size));

    // Keeps builds without AVX free of an unused-parameter warning; those builds never read the
    // flag.
    juce::ignoreUnused (allowWideLanes);

   #if ZAZIROVIR_FFT_AVX
    wide = allowWideLanes && hasAvx();

    if (wide)
    {
        // The extra wideLanes floats (32 bytes) leave room to move the start up to the next
        // 32-byte boundary.
        wideStorage.resize (static_cast<size_t> (size) * wideFloatsPerPoint + wideLanes);
        const auto address = reinterpret_cast<std::uintptr_t> (wideStorage.data());
        const auto misalignment = address % 32;
        // Example: an address with misalignment 16 is moved forward (32 - 16) / 4 = 4 floats. This
        // relies on the vector's data being at least float-aligned, so the misalignment is a
        // multiple of 4.
        wideWork = wideStorage.data() + (misalignment == 0 ? 0 : (32 - misalignment) / sizeof (float));
    }
   #endif
}

// Where the recursive decimation in time of the reference engine reads each leaf from.
void MultiFrameFFT::buildPermutation (int inputOffset, int outputOffset, int stride, size_t level)
{
    const auto factor = factors[level];

    for (int i = 0; i < factor.radix; ++i)
    {
        // At a leaf, the radix inputs are consecutive outputs. For size 8 the table becomes [0, 4,
        // 1, 5, 2, 6, 3, 7]: output 2i + j reads input i + 4j.
        if (factor.length == 1)
            permutation[static_cast<size_t> (outputOffset + i)] = inputOffset + i * stride;
        else
            buildPermutation (inputOffset + i * stride, outputOffset + i * factor.length, stride * factor.radix, level + 1);
    }
}

namespace
{
#if JUCE_USE_SIMD
using SIMDLanes = juce::dsp::SIMDRegister<float>;

// The first parameter only selects the overload by type. Its value is ignored, so the scalar and
// SIMD paths can share one template.
inline SIMDLanes broadcastTo (SIMDLanes, float value) noexcept { return SIMDLanes::expand (value); }
inline SIMDLanes loadInto (SIMDLanes, const float* values) noexcept { return SIMDLanes::fromRawArray (values); }
inline void store (SIMDLanes lanes, float* values) noexcept { lanes.copyToRawArray (values); }
#endif

// For one float per lane, which only builds without SIMD use.
[[maybe_unused]] inline float broadcastTo (float, float value) noexcept { return value; }
[[maybe_unused]] inline float loadInto (float, const float* values) noexcept { return *values; }
[[maybe_unused]] inline void store (float lanes, float* values) noexcept { *values = lanes; }

// (a.re w.re - a.im w.im, a.re w.im + a.im w.re): the product of two complex floats.
template <typename Pair>
inline Pair multiply (const Pair& a, std::complex<float> w) noexcept
{
    // a.re serves only as a type tag that picks the lane-wide broadcast.
    const auto wr = broadcastTo (a.re, w.real());
    const auto wi = broadcastTo (a.re, w.imag());
    return { a.re * wr - a.im * wi, a.re * wi + a.im * wr };
}

// Combines four sub-transforms of length length, stored one after another in data, into one of
// length 4 * length. Butterfly i uses twiddles i, 2i and 3i times stride.
template <bool inverse, typename Pair>
void butterfly4 (Pair* data, const std::complex<float>* twiddles, int stride, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        auto& d0 = data[i];
        auto& d1 = data[i + length];
        auto& d2 = data[i + 2 * length];
        auto& d3 = data[i + 3 * length];

        const auto s0 = multiply (d1, twiddles[i * stride]);
        const auto s1 = multiply (d2, twiddles[2 * i * stride]);
        const auto s2 = multiply (d3, twiddles[3 * i * stride]);
        const Pair s3 { s0.re + s2.re, s0.im + s2.im };
        const Pair s4 { s0.re - s2.re, s0.im - s2.im };
        const Pair s5 { d0.re - s1.re, d0.im - s1.im };

        // The order of these three assignments matters: d2 reads d0 after s1 has been added, and
        // only then does d0 take s3 as well. Reordering them would change the rounding and so
        // break bit-exactness with the reference.
        d0 = { d0.re + s1.re, d0.im + s1.im };
        d2 = { d0.re - s3.re, d0.im - s3.im };
        d0 = { d0.re + s3.re, d0.im + s3.im };

        // s4 is multiplied by -i for the forward transform and by +i for the inverse, which only
        // swaps which output gets the sum and which the difference.
        if (inverse)
        {
            d1 = { s5.re - s4.im, s5.im + s4.re };
            d3 = { s5.re + s4.im, s5.im - s4.re };
        }
        else
        {
            d1 = { s5.re + s4.im, s5.im - s4.re };
            d3 = { s5.re - s4.im, s5.im + s4.re };
        }
    }
}

// Merges two sub-transforms of length length; the odd half is turned by twiddle i * stride.
template <typename Pair>
void butterfly2 (Pair* data, const std::complex<float>* twiddles, int stride, int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        auto& d0 = data[i];
        auto& d1 = data[i + length];
        const auto s = multiply (d1, twiddles[i * stride]);
        d1 = { d0.re - s.re, d0.im - s.im };
        d0 = { d0.re + s.re, d0.im + s.im };
    }
}
#if ZAZIROVIR_FFT_AVX
// The same arithmetic on eight lanes of 256-bit registers: a point is 8 real parts then 8
// imaginary parts.
struct Wide
{
    __m256 re, im;
};

__attribute__ ((target ("avx"))) inline Wide loadWide (const float* point) noexcept
{
    // _mm256_load_ps needs 32-byte alignment, which wideWork and the 64-byte point size together
    // provide.
    return { _mm256_load_ps (point), _mm256_load_ps (point + wideLanes) };
}

__attribute__ ((target ("avx"))) inline void storeWide (float* point, const Wide& value) noexcept
{
    _mm256_store_ps (point, value.re);
    _mm256_store_ps (point + wideLanes, value.im);
}

__attribute__ ((target ("avx"))) inline Wide multiplyWide (const Wide& a, std::complex<float> w) noexcept
{
    const auto wr = _mm256_set1_ps (w.real());
    const auto wi = _mm256_set1_ps (w.imag());
    return { _mm256_sub_ps (_mm256_mul_ps (a.re, wr), _mm256_mul_ps (a.im, wi)),
             _mm256_add_ps (_mm256_mul_ps (a.re, wi), _mm256_mul_ps (a.im, wr)) };
}

template <bool inverse>
__attribute__ ((target ("avx"))) void butterfly4Wide (float* data, const std::complex<float>* twiddles, int stride,
                                                       int length) noexcept
{
    // Maps point index i to its 16 floats in data.
    const auto point = [data] (int i) { return data + static_cast<size_t> (i) * wideFloatsPerPoint; };

    for (int i = 0; i < length; ++i)
    {
        auto d0 = loadWide (point (i));
        const auto s0 = multiplyWide (loadWide (point (i + length)), twiddles[i * stride]);
        const auto s1 = multiplyWide (loadWide (point (i + 2 * length)), twiddles[2 * i * stride]);
        const auto s2 = multiplyWide (loadWide (point (i + 3 * length)), twiddles[3 * i * stride]);
        const Wide s3 { _mm256_add_ps (s0.re, s2.re), _mm256_add_ps (s0.im, s2.im) };
        const Wide s4 { _mm256_sub_ps (s0.re, s2.re), _mm256_sub_ps (s0.im, s2.im) };
        const Wide s5 { _mm256_sub_ps (d0.re, s1.re), _mm256_sub_ps (d0.im, s1.im) };

        // The same sequence as butterfly4, with d0 held in a register: the sum with s1 comes
        // first, then ± s3.
        d0 = { _mm256_add_ps (d0.re, s1.re), _mm256_add_ps (d0.im, s1.im) };
        storeWide (point (i + 2 * length), { _mm256_sub_ps (d0.re, s3.re), _mm256_sub_ps (d0.im, s3.im) });
        storeWide (point (i), { _mm256_add_ps (d0.re, s3.re), _mm256_add_ps (d0.im, s3.im) });

        if (inverse)
        {
            storeWide (point (i + length), { _mm256_sub_ps (s5.re, s4.im), _mm256_add_ps (s5.im, s4.re) });
            storeWide (point (i + 3 * length), { _mm256_add_ps (s5.re, s4.im), _mm256_sub_ps (s5.im, s4.re) });
        }
        else
        {
            storeWide (point (i + length), { _mm256_add_ps (s5.re, s4.im), _mm256_sub_ps (s5.im, s4.re) });
            storeWide (point (i + 3 * length), { _mm256_sub_ps (s5.re, s4.im), _mm256_add_ps (s5.im, s4.re) });
        }
    }
}

__attribute__ ((target ("avx"))) void butterfly2Wide (float* data, const std::complex<float>* twiddles, int stride,
                                                       int length) noexcept
{
    for (int i = 0; i < length; ++i)
    {
        float* p0 = data + static_cast<size_t> (i) * wideFloatsPerPoint;
        float* p1 = data + static_cast<size_t> (i + length) * wideFloatsPerPoint;
        const auto d0 = loadWide (p0);
        const auto s = multiplyWide (loadWide (p1), twiddles[i * stride]);
        storeWide (p1, { _mm256_sub_ps (d0.re, s.re), _mm256_sub_ps (d0.im, s.im) });
        storeWide (p0, { _mm256_add_ps (d0.re, s.re), _mm256_add_ps (d0.im, s.im) });
    }
}

// The same level order, block layout and twiddle strides as transformLanes, acting on 64-byte
// points.
__attribute__ ((target ("avx"))) void transformWide (float* data, int size, const std::vector<MultiFrameFFT::Factor>& factors,
                                                      const std::complex<float>* twiddles, bool inverse) noexcept
{
    for (auto level = factors.size(); level-- > 0;)
    {
        const auto factor = factors[level];
        const int blockSize = factor.radix * factor.length;
        const int stride = size / blockSize;

        for (int block = 0; block < stride; ++block)
        {
            float* d = data + static_cast<size_t> (block) * static_cast<size_t> (blockSize) * wideFloatsPerPoint;

            if (factor.radix == 2)
                butterfly2Wide (d, twiddles, stride, factor.length);
            else if (inverse)
                butterfly4Wide<true> (d, twiddles, stride, factor.length);
            else
                butterfly4Wide<false> (d, twiddles, stride, factor.length);
        }
    }
}

// Scales only the 8 real parts of each point, since the inverse copies out real parts only.
__attribute__ ((target ("avx"))) void scaleWide (float* data, int size, float scale) noexcept
{
    const auto factor = _mm256_set1_ps (scale);

    for (int k = 0; k < size; ++k)
    {
        float* re = data + static_cast<size_t> (k) * wideFloatsPerPoint;
        _mm256_store_ps (re, _mm256_mul_ps (_mm256_load_ps (re), factor));
    }
}
#endif
}

// The reference engine's butterflies, deepest factor first; within a level the blocks are
// independent, so their order does not matter.
void MultiFrameFFT::transformLanes (const std::vector<std::complex<float>>& twiddles, bool isInverse)
{
    auto* data = work.data();

    for (auto level = factors.size(); level-- > 0;)
    {
        const auto factor = factors[level];
        const int blockSize = factor.radix * factor.length;
        // For size 8, level {2, 1} gives four blocks of 2 with stride 4 (twiddle 0 only). Level
        // {4, 2} then gives one block of 8 with stride 1.
        const int stride = size / blockSize;

        for (int block = 0; block < stride; ++block)
        {
            // Blocks at one level are contiguous and do not overlap.
            auto* d = data + static_cast<size_t> (block) * static_cast<size_t> (blockSize);

            if (factor.radix == 2)
                butterfly2 (d, twiddles.data(), stride, factor.length);
            else if (isInverse)
                butterfly4<true> (d, twiddles.data(), stride, factor.length);
            else
                butterfly4<false> (d, twiddles.data(), stride, factor.length);
        }
    }
}

void MultiFrameFFT::forward (const float* const* frames, float* const* bins, int numFrames)
{
    const int half = size / 2;

   #if ZAZIROVIR_FFT_AVX
    if (wide)
    {
        for (int first = 0; first < numFrames; first += wideLanes)
        {
            // The last group may hold fewer than eight frames; for 10 frames the second group has
            // count 2.
            const int count = std::min (wideLanes, numFrames - first);

            for (int k = 0; k < size; ++k)
            {
                float* point = wideWork + static_cast<size_t> (k) * wideFloatsPerPoint;
                const auto source = permutation[static_cast<size_t> (k)];

                for (int lane = 0; lane < wideLanes; ++lane)
                {
                    // Lanes with no frame are filled with zeros, so they compute finite values
                    // that are then discarded.
                    point[lane] = lane < count ? frames[first + lane][source] : 0.0f;
                    point[wideLanes + lane] = 0.0f;
                }
            }

            transformWide (wideWork, size, factors, forwardTwiddles.data(), false);

            // Only bins 0 to size / 2 are written, because for real input the remaining bins are
            // conjugates of these.
            for (int k = 0; k <= half; ++k)
            {
                const float* point = wideWork + static_cast<size_t> (k) * wideFloatsPerPoint;

                for (int lane = 0; lane < count; ++lane)
                {
                    bins[first + lane][2 * k] = point[lane];
                    bins[first + lane][2 * k + 1] = point[wideLanes + lane];
                }
            }
        }

        return;
    }
   #endif

    for (int first = 0; first < numFrames; first += numLanes)
    {
        const int count = std::min (numLanes, numFrames - first);
        // Zeroed again for each group, so lanes at or beyond count carry zeros through the
        // transform.
        alignas (alignof (Lanes)) float re[numLanes] = {};
        alignas (alignof (Lanes)) float im[numLanes] = {};

        for (int k = 0; k < size; ++k)
        {
            const auto source = permutation[static_cast<size_t> (k)];

            for (int lane = 0; lane < count; ++lane)
                re[lane] = frames[first + lane][source];

            auto& value = work[static_cast<size_t> (k)];
            value.re = loadInto (value.re, re);
            // All imaginary inputs are zero because the frames are real.
            value.im = broadcastTo (value.im, 0.0f);
        }

        transformLanes (forwardTwiddles, false);

        for (int k = 0; k <= half; ++k)
        {
            const auto& value = work[static_cast<size_t> (k)];
            store (value.re, re);
            store (value.im, im);

            for (int lane = 0; lane < count; ++lane)
            {
                bins[first + lane][2 * k] = re[lane];
                bins[first + lane][2 * k + 1] = im[lane];
            }
        }
    }
}

void MultiFrameFFT::inverse (const float* const* bins, float* const* frames, int numFrames)
{
    const int half = size / 2;
    // The engine's inverse is unnormalised; this 1 / size factor makes inverse(forward(x)) return
    // x up to rounding.
    const float scale = 1.0f / static_cast<float> (size);

   #if ZAZIROVIR_FFT_AVX
    if (wide)
    {
        for (int first = 0; first < numFrames; first += wideLanes)
        {
            const int count = std::min (wideLanes, numFrames - first);

            // The upper bins are the conjugates of the lower ones; the middle bin is conjugated
            // in place, as the reference engine does.
            for (int k = 0; k < size; ++k)
            {
                float* point = wideWork + static_cast<size_t> (k) * wideFloatsPerPoint;
                const auto source = permutation[static_cast<size_t> (k)];
                // Example for size 8: source 6 reads bin 2 conjugated, and source 4 reads bin 4,
                // also conjugated.
                const auto bin = source <= half ? source : size - source;
                const bool conjugate = source >= half;

                for (int lane = 0; lane < wideLanes; ++lane)
                {
                    if (lane < count)
                    {
                        const float* b = bins[first + lane];
                        point[lane] = b[2 * bin];
                        point[wideLanes + lane] = conjugate ? -b[2 * bin + 1] : b[2 * bin + 1];
                    }
                    else
                    {
                        // Lanes with no frame are fed zeros; their results are never copied out.
                        point[lane] = point[wideLanes + lane] = 0.0f;
                    }
                }
            }

            transformWide (wideWork, size, factors, inverseTwiddles.data(), true);
            // Scaling happens after the transform, as in the reference, so the rounding matches.
            scaleWide (wideWork, size, scale);

            for (int k = 0; k < size; ++k)
            {
                const float* point = wideWork + static_cast<size_t> (k) * wideFloatsPerPoint;

                for (int lane = 0; lane < count; ++lane)
                    frames[first + lane][k] = point[lane];
            }
        }

        return;
    }
   #endif

    for (int first = 0; first < numFrames; first += numLanes)
    {
        const int count = std::min (numLanes, numFrames - first);
        alignas (alignof (Lanes)) float re[numLanes] = {};
        alignas (alignof (Lanes)) float im[numLanes] = {};

        // The upper bins are the conjugates of the lower ones; the middle bin is conjugated in
        // place, as the reference engine does.
        for (int k = 0; k < size; ++k)
        {
            const auto source = permutation[static_cast<size_t> (k)];
            const auto bin = source <= half ? source : size - source;
            const bool conjugate = source >= half;

            for (int lane = 0; lane < count; ++lane)
            {
                const float* b = bins[first + lane];
                re[lane] = b[2 * bin];
                im[lane] = conjugate ? -b[2 * bin + 1] : b[2 * bin + 1];
            }

            auto& value = work[static_cast<size_t> (k)];
            value.re = loadInto (value.re, re);
            value.im = loadInto (value.im, im);
        }

        transformLanes (inverseTwiddles, true);

        // work.front().re is only a type tag for the broadcast.
        const auto scaleLanes = broadcastTo (work.front().re, scale);

        for (int k = 0; k < size; ++k)
        {
            // Only the real parts are stored, since the output frames are real.
            store (work[static_cast<size_t> (k)].re * scaleLanes, re);

            for (int lane = 0; lane < count; ++lane)
                frames[first + lane][k] = re[lane];
        }
    }
}
