// Single-precision atan and pow rounded to nearest (ties to even): the float nearest
// to the exact value, so that the tables built from them are the same bits with every
// C library and on every machine. Evaluated in double with a rounding test; the few
// arguments that the test cannot decide take a double-double path. Needs the default
// rounding mode, and denormals not flushed.
#pragma once

#include "framework/cpu_targets.h"

#include <immintrin.h>

#include <cstddef>

namespace correctly_rounded {

// Every float: odd, atan(+-0) = +-0, atan(+-inf) = +-float(pi/2), NaN stays NaN.
float atan(float x);

// The vector forms, one per instruction set, bit for bit what atan() gives for each
// lane: atan(x) of a vector, and atan(in, out, count), out[i] = atan(in[i]) for
// i < count, a vector at a time (one call for a whole row keeps the caller's vector
// registers out of the loop).
namespace sse2 {
__m128 atan(__m128 x);
void atan(const float* in, float* out, size_t count);
} // namespace sse2
// Only where cpuFeatures() has CPU_AVX2.
namespace avx2 {
TARGET_AVX2 __m256 atan(__m256 x);
TARGET_AVX2 void atan(const float* in, float* out, size_t count);
} // namespace avx2

// Correctly rounded for finite x > 0 and y whose exact power is no float midpoint
// (true of every base l / 255 and exponent m / 100 of the vignetting table); the
// special values (zeros, infinities, NaN, negative bases) as C's powf has them.
float pow(float x, float y);

} // namespace correctly_rounded
