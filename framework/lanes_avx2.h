// Eight float and int32 lanes, and four double lanes, on AVX2: the operations of
// Sse2Lanes (framework/lanes_sse2.h) for the kernel bodies written once over a vector
// width. Each carries TARGET_AVX2; the kernels that use them run only where
// cpuFeatures() has CPU_AVX2.
#pragma once

#include "framework/cpu_targets.h"

#include <immintrin.h>

#include <cstdint>

#define LANES_AVX2_TARGET TARGET_AVX2

// Member names match Sse2Lanes, so a body written over the lane type compiles with either. Many
// AVX2 instructions work within 128-bit halves, which is why some operations below need an extra
// step across them.
struct Avx2Lanes {
    using F = __m256;
    using I = __m256i;
    using D = __m256d;
    static constexpr int count = 8;
    static constexpr int allLanes = 0xFF;
    static constexpr int bytes = 32;

// An always_inline function with a target attribute can be inlined only into callers that have
// that target as well.
#define LANE_OP [[gnu::always_inline]] TARGET_AVX2 static inline
    LANE_OP F set(float v) { return _mm256_set1_ps(v); }
    LANE_OP F zero() { return _mm256_setzero_ps(); }
    LANE_OP F add(F a, F b) { return _mm256_add_ps(a, b); }
    LANE_OP F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    LANE_OP F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    LANE_OP F div(F a, F b) { return _mm256_div_ps(a, b); }
    LANE_OP F sqrt(F a) { return _mm256_sqrt_ps(a); }
    // Operand order matters: where either lane is NaN the result is b, so min(NaN, 255) is 255 but
    // min(255, NaN) is NaN. max does the same.
    LANE_OP F min(F a, F b) { return _mm256_min_ps(a, b); }
    LANE_OP F max(F a, F b) { return _mm256_max_ps(a, b); }
    // Compares give all ones or all zeros per lane, the form select expects. The ordered
    // predicates (OQ) answer false for NaN, so a false less does not imply greaterEqual.
    LANE_OP F less(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_LT_OQ); }
    LANE_OP F greaterEqual(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GE_OQ); }
    LANE_OP F equal(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_EQ_OQ); }
    LANE_OP F greater(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_GT_OQ); }
    LANE_OP F unordered(F a, F b) { return _mm256_cmp_ps(a, b, _CMP_UNORD_Q); }
    LANE_OP F bitAnd(F a, F b) { return _mm256_and_ps(a, b); }
    LANE_OP F bitOr(F a, F b) { return _mm256_or_ps(a, b); }
    LANE_OP F bitXor(F a, F b) { return _mm256_xor_ps(a, b); }
    // The first operand is the one inverted: with -0.0f as mask, which is the sign bit alone, the
    // result is the absolute value of a.
    LANE_OP F bitAndNot(F mask, F a) { return _mm256_andnot_ps(mask, a); }
    // All ones is a NaN pattern as a float, so it is made as the integer -1 and cast without
    // conversion.
    LANE_OP F bitNot(F a) { return _mm256_xor_ps(a, _mm256_castsi256_ps(_mm256_set1_epi32(-1))); }
    // blendv looks at the sign bit of each mask lane alone, while Sse2Lanes mixes bit by bit. The
    // two agree for whole-lane masks such as the compares give, not for arbitrary bit patterns.
    LANE_OP F select(F mask, F ifSet, F otherwise) { return _mm256_blendv_ps(otherwise, ifSet, mask); }
    // Bit i is the sign bit of lane i: lanes 0 and 3 set give 9, all eight give allLanes.
    LANE_OP int mask(F a) { return _mm256_movemask_ps(a); }
    // Unaligned moves: the Windows ABI aligns the stack to 16 bytes only.
    LANE_OP F load(const float* p) { return _mm256_loadu_ps(p); }
    LANE_OP void store(float* p, F a) { _mm256_storeu_ps(p, a); }
    LANE_OP F loadUnaligned(const float* p) { return _mm256_loadu_ps(p); }
    LANE_OP void storeUnaligned(float* p, F a) { _mm256_storeu_ps(p, a); }

    LANE_OP I setInt(int32_t v) { return _mm256_set1_epi32(v); }
    LANE_OP I zeroInt() { return _mm256_setzero_si256(); }
    LANE_OP I laneIndex() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    LANE_OP I addInt(I a, I b) { return _mm256_add_epi32(a, b); }
    LANE_OP I subInt(I a, I b) { return _mm256_sub_epi32(a, b); }
    LANE_OP I minInt(I a, I b) { return _mm256_min_epi32(a, b); }
    LANE_OP I maxInt(I a, I b) { return _mm256_max_epi32(a, b); }
    LANE_OP I andInt(I a, I b) { return _mm256_and_si256(a, b); }
    LANE_OP I orInt(I a, I b) { return _mm256_or_si256(a, b); }
    LANE_OP I andNotInt(I mask, I a) { return _mm256_andnot_si256(mask, a); }
    // AVX2 has no integer less-than, so the signed greater-than runs with its operands swapped.
    LANE_OP I lessInt(I a, I b) { return _mm256_cmpgt_epi32(b, a); }
    template <int Bits>
    LANE_OP I shiftLeft(I a)
    {
        return _mm256_slli_epi32(a, Bits);
    }

    // Rounds towards zero, so -1.7 gives -1. NaN and values outside int32 give INT32_MIN.
    LANE_OP I truncate(F a) { return _mm256_cvttps_epi32(a); }
    LANE_OP F toFloat(I a) { return _mm256_cvtepi32_ps(a); }
    // Reinterprets without converting: 1.0f becomes 0x3F800000, where truncate gives 1.
    LANE_OP I bits(F a) { return _mm256_castps_si256(a); }
    LANE_OP F fromBits(I a) { return _mm256_castsi256_ps(a); }

    // unpack works within each 128-bit half (lo: lanes 0, 1 | 4, 5; hi: 2, 3 | 6, 7),
    // put in order across the halves.
    LANE_OP void storePairs(void* out, I a, I b)
    {
        // lo is a0 b0 a1 b1 | a4 b4 a5 b5, and hi is a2 b2 a3 b3 | a6 b6 a7 b7.
        const I lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
        // 0x20 joins the two low halves (pairs 0 to 3) and 0x31 the two high halves (pairs 4 to
        // 7), 64 bytes in total.
        _mm256_storeu_si256(static_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
        _mm256_storeu_si256(static_cast<__m256i*>(out) + 1, _mm256_permute2x128_si256(lo, hi, 0x31));
    }

    struct Wide {
        D low, high;
    };
    LANE_OP D set(double v) { return _mm256_set1_pd(v); }
    LANE_OP D add(D a, D b) { return _mm256_add_pd(a, b); }
    LANE_OP D sub(D a, D b) { return _mm256_sub_pd(a, b); }
    LANE_OP D mul(D a, D b) { return _mm256_mul_pd(a, b); }
    LANE_OP D div(D a, D b) { return _mm256_div_pd(a, b); }
    LANE_OP Wide widen(F a)
    {
        return {_mm256_cvtps_pd(_mm256_castps256_ps128(a)), _mm256_cvtps_pd(_mm256_extractf128_ps(a, 1))};
    }
    // _mm256_set_m128 takes the high half first.
    LANE_OP F narrow(Wide a) { return _mm256_set_m128(_mm256_cvtpd_ps(a.high), _mm256_cvtpd_ps(a.low)); }
    LANE_OP Wide gather(const double* table, I index)
    {
        // The full mask loads each lane. The scale of 8 is the size of a double, so index 3 reads
        // at byte 24; indices are signed and not range checked.
        const D all = _mm256_castsi256_pd(_mm256_set1_epi32(-1));
        return {_mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, _mm256_castsi256_si128(index), all, 8),
                _mm256_mask_i32gather_pd(_mm256_setzero_pd(), table, _mm256_extracti128_si256(index, 1), all, 8)};
    }
    // The in-lane shuffle: lanes 0, 1 of low, 0, 1 of high, then 2, 3 of low, 2, 3 of high.
    LANE_OP I lowWords(Wide a)
    {
        return _mm256_castps_si256(
            _mm256_shuffle_ps(_mm256_castpd_ps(a.low), _mm256_castpd_ps(a.high), _MM_SHUFFLE(2, 0, 2, 0)));
    }
#undef LANE_OP
};
