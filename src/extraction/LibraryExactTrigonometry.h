#pragma once

// Sines and tangents rounded to float, with exactly the bits that the C library's double
// functions give once rounded, at a fraction of their cost. Each value is worked out in
// double precision to within a few units in the last place; the library is within one. Unless
// the value lies within 2^-20 of a float's last place from a point where rounding to float
// changes, both round to the same float; near such a point, or for arguments that the fast
// path does not take (beyond 10^6 in magnitude, within 2^-30 of a multiple of pi/2, not
// finite), the library's function is called.

// out[i] = static_cast<float> (std::sin (x[i])) for i < n. out may not overlap x.
void sinAsFloat (const double* x, float* out, int n) noexcept;

// out[i] = static_cast<float> (std::tan (x[i])) for i < n. out may not overlap x.
void tanAsFloat (const double* x, float* out, int n) noexcept;

// The instruction sets that the functions above choose between, once, by what the processor
// has; the tests call each one that the processor can run.
enum class TrigonometryInstructions
{
    portable,
    avx2
};

bool canUseTrigonometryInstructions (TrigonometryInstructions instructions) noexcept;

// As above, with the given instruction set, which must be one that the processor can run.
void sinAsFloat (TrigonometryInstructions instructions, const double* x, float* out, int n) noexcept;
void tanAsFloat (TrigonometryInstructions instructions, const double* x, float* out, int n) noexcept;
