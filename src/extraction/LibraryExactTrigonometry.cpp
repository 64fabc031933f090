#include "extraction/LibraryExactTrigonometry.h"

#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// pi/2 as the sum of three doubles: the first two carry 33 significant bits, so that k times
// each is exact for |k| < 2^20, and the third the next 53 bits.
constexpr double halfPi1 = 0x1.921fb544p+0;
constexpr double halfPi2 = 0x1.0b4611a6p-34;
constexpr double halfPi3 = 0x1.3198a2e037073p-69;
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;

// Adding and subtracting it rounds a double below 2^51 to the nearest integer, which the low
// bits of the sum hold.
constexpr double roundingShift = 0x1.8p52;

// Above this the multiples of the first two parts are no longer exact.
constexpr double largestArgument = 1.0e6;

// Below this a reduced argument's relative error is no longer negligible.
constexpr double smallestReduced = 0x1p-30;

// Our values are within a few double ulps and the library's within one: 2^-20 of a float
// ulp is 2^9 double ulps.
constexpr double roundingMargin = 0x1p-20;

// Four lanes at a time, in GCC's vector types: the compiler maps them to whatever SIMD
// registers the target has.
using Doubles = double __attribute__ ((vector_size (32)));
using Floats = float __attribute__ ((vector_size (16)));
using Bits = std::uint64_t __attribute__ ((vector_size (32)));
using Mask = std::int64_t __attribute__ ((vector_size (32)));
constexpr int numLanes = 4;

[[gnu::always_inline]] inline Bits bitsOf (Doubles d) noexcept { return reinterpret_cast<Bits> (d); }
[[gnu::always_inline]] inline Doubles doublesFromBits (Bits b) noexcept { return reinterpret_cast<Doubles> (b); }
[[gnu::always_inline]] inline Doubles absolute (Doubles d) noexcept { return doublesFromBits (bitsOf (d) & 0x7fffffffffffffffu); }

// The lanes of a where the mask is set, of b elsewhere.
[[gnu::always_inline]] inline Doubles select (Mask mask, Doubles a, Doubles b) noexcept
{
    const auto m = reinterpret_cast<Bits> (mask);
    return doublesFromBits ((bitsOf (a) & m) | (bitsOf (b) & ~m));
}

// Taylor series to the 17th and 18th power: on |r| <= pi/4 the first omitted terms are below
// 1e-19, so the error is that of the rounding, about one unit in the last place.
[[gnu::always_inline]] inline Doubles sinPolynomial (Doubles r) noexcept
{
    const Doubles r2 = r * r;
    const Doubles p = -1.0 / 6.0
                    + r2 * (1.0 / 120.0
                    + r2 * (-1.0 / 5040.0
                    + r2 * (1.0 / 362880.0
                    + r2 * (-1.0 / 39916800.0
                    + r2 * (1.0 / 6227020800.0
                    + r2 * (-1.0 / 1307674368000.0
                    + r2 * (1.0 / 355687428096000.0)))))));
    return r + r * r2 * p;
}

[[gnu::always_inline]] inline Doubles cosPolynomial (Doubles r) noexcept
{
    const Doubles r2 = r * r;
    const Doubles p = 1.0 / 24.0
                    + r2 * (-1.0 / 720.0
                    + r2 * (1.0 / 40320.0
                    + r2 * (-1.0 / 3628800.0
                    + r2 * (1.0 / 479001600.0
                    + r2 * (-1.0 / 87178291200.0
                    + r2 * (1.0 / 20922789888000.0
                    + r2 * (-1.0 / 6402373705728000.0)))))));
    return 1.0 - 0.5 * r2 + r2 * r2 * p;
}

struct Reduced
{
    Doubles r;    // x - k pi/2
    Bits q;       // k mod 4
    Mask usable;  // set where the reduction is accurate enough
};

[[gnu::always_inline]] inline void reduce (const Doubles& x, Reduced& reduced) noexcept
{
    const Doubles shifted = x * twoOverPi + roundingShift;
    const Doubles k = shifted - roundingShift;
    reduced.r = ((x - k * halfPi1) - k * halfPi2) - k * halfPi3;
    reduced.q = bitsOf (shifted) & 3u;
    reduced.usable = (absolute (x) <= largestArgument) & (absolute (reduced.r) >= smallestReduced);
}

// Set where every number within the margin of value rounds to the float that value rounds
// to, and that float is normal. The rounding boundaries are the midpoints to the neighbouring
// floats; a float's ulp is 2^(e - 23) for its exponent e, and below a power of two the next
// float down is half an ulp away.
[[gnu::always_inline]] inline Mask roundsClearly (Doubles value, Floats rounded) noexcept
{
    const Doubles magnitude = absolute (__builtin_convertvector (rounded, Doubles));
    const Bits bits = bitsOf (magnitude);
    const Doubles ulp = doublesFromBits ((bits & 0x7ff0000000000000u) - (std::uint64_t { 23 } << 52));
    const Mask powerOfTwo = (bits & 0x000fffffffffffffu) == 0;
    const Doubles offset = absolute (value) - magnitude;
    // The ulp on the side of the float that the value lies on.
    const Doubles sideUlp = select ((offset < 0.0) & powerOfTwo, 0.5 * ulp, ulp);

    return (absolute (offset) < (0.5 - roundingMargin) * sideUlp)
         & (magnitude >= 0x1p-126) & (magnitude <= 0x1.fffffcp+127);
}

enum class Function
{
    sine,
    tangent
};

template <Function function>
[[gnu::always_inline]] inline Doubles fastValue (const Reduced& reduced) noexcept
{
    const Doubles s = sinPolynomial (reduced.r);
    const Doubles c = cosPolynomial (reduced.r);
    const Mask odd = (reduced.q & 1u) != 0;

    if constexpr (function == Function::tangent)
        return select (odd, -c, s) / select (odd, s, c);

    // Negated in quadrants 2 and 3.
    return doublesFromBits (bitsOf (select (odd, c, s)) ^ ((reduced.q & 2u) << 62));
}

template <Function function>
float libraryValue (double x) noexcept
{
    return static_cast<float> (function == Function::tangent ? std::tan (x) : std::sin (x));
}

// The fast values, with the library's where a fast one is not certain.
template <Function function>
[[gnu::always_inline]] inline void evaluate (const double* x, float* out, int n) noexcept
{
    int i = 0;

    for (; i + numLanes <= n; i += numLanes)
    {
        Doubles in;
        std::memcpy (&in, x + i, sizeof in);
        Reduced reduced;
        reduce (in, reduced);
        const Doubles value = fastValue<function> (reduced);
        const Floats rounded = __builtin_convertvector (value, Floats);
        const Mask certain = roundsClearly (value, rounded) & reduced.usable;
        std::memcpy (out + i, &rounded, sizeof rounded);

        for (int lane = 0; lane < numLanes; ++lane)
            if (certain[lane] == 0)
                out[i + lane] = libraryValue<function> (x[i + lane]);
    }

    for (; i < n; ++i)
        out[i] = libraryValue<function> (x[i]);
}
}

// AVX where the processor has it: twice the lanes of SSE2 for the same instructions. Chosen
// once, on the first call, by asking the processor: an ifunc resolver (target_clones) would
// run before a sanitizer's runtime is ready, and clang 14 cannot link one into a static library.
#if defined(__x86_64__)
 #define ZAZIROVIR_TRIGONOMETRY_AVX2 1
#else
 #define ZAZIROVIR_TRIGONOMETRY_AVX2 0
#endif

namespace
{
using Evaluation = void (*) (const double*, float*, int) noexcept;

void sinPortable (const double* x, float* out, int n) noexcept { evaluate<Function::sine> (x, out, n); }
void tanPortable (const double* x, float* out, int n) noexcept { evaluate<Function::tangent> (x, out, n); }

#if ZAZIROVIR_TRIGONOMETRY_AVX2
__attribute__ ((target ("avx2"))) void sinAvx2 (const double* x, float* out, int n) noexcept
{
    evaluate<Function::sine> (x, out, n);
}

__attribute__ ((target ("avx2"))) void tanAvx2 (const double* x, float* out, int n) noexcept
{
    evaluate<Function::tangent> (x, out, n);
}

bool hasAvx2() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}
#endif

struct Evaluations
{
    Evaluation sine, tangent;
};

Evaluations evaluationsFor ([[maybe_unused]] TrigonometryInstructions instructions) noexcept
{
   #if ZAZIROVIR_TRIGONOMETRY_AVX2
    if (instructions == TrigonometryInstructions::avx2)
        return { sinAvx2, tanAvx2 };
   #endif

    return { sinPortable, tanPortable };
}

const Evaluations& chosenEvaluations() noexcept
{
    static const Evaluations chosen = evaluationsFor (canUseTrigonometryInstructions (TrigonometryInstructions::avx2)
                                                          ? TrigonometryInstructions::avx2
                                                          : TrigonometryInstructions::portable);
    return chosen;
}
}

bool canUseTrigonometryInstructions (TrigonometryInstructions instructions) noexcept
{
    if (instructions == TrigonometryInstructions::portable)
        return true;

   #if ZAZIROVIR_TRIGONOMETRY_AVX2
    static const bool avx2 = hasAvx2();
    return avx2;
   #else
    return false;
   #endif
}

void sinAsFloat (const double* x, float* out, int n) noexcept
{
    chosenEvaluations().sine (x, out, n);
}

void tanAsFloat (const double* x, float* out, int n) noexcept
{
    chosenEvaluations().tangent (x, out, n);
}

void sinAsFloat (TrigonometryInstructions instructions, const double* x, float* out, int n) noexcept
{
    assert (canUseTrigonometryInstructions (instructions));
    evaluationsFor (instructions).sine (x, out, n);
}

void tanAsFloat (TrigonometryInstructions instructions, const double* x, float* out, int n) noexcept
{
    assert (canUseTrigonometryInstructions (instructions));
    evaluationsFor (instructions).tangent (x, out, n);
}
