// Four float and int32 lanes, and two double lanes, on SSE2, which every x86-64 has:
// the operations of the kernel bodies that are written once over a vector width (a
// `..._lanes.h`) and compiled once per instruction set. Each is the one SSE2
// instruction, or the short sequence, that a kernel written for SSE2 alone would use.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// No attribute: SSE2 is the baseline of every target.
#define LANES_SSE2_TARGET

struct Sse2Lanes {
    using F = __m128;
    using I = __m128i;
    using D = __m128d; // half as many double lanes
    static constexpr int count = 4;
    static constexpr int allLanes = 0xF; // mask() with every lane set
    static constexpr int bytes = 16;

#define LANE_OP [[gnu::always_inline]] static inline
    LANE_OP F set(float v) { return _mm_set1_ps(v); }
    LANE_OP F zero() { return _mm_setzero_ps(); }
    LANE_OP F add(F a, F b) { return _mm_add_ps(a, b); }
    LANE_OP F sub(F a, F b) { return _mm_sub_ps(a, b); }
    LANE_OP F mul(F a, F b) { return _mm_mul_ps(a, b); }
    LANE_OP F div(F a, F b) { return _mm_div_ps(a, b); }
    LANE_OP F sqrt(F a) { return _mm_sqrt_ps(a); }
    LANE_OP F min(F a, F b) { return _mm_min_ps(a, b); } // b where either is NaN
    LANE_OP F max(F a, F b) { return _mm_max_ps(a, b); }
    // Ordered compares: a NaN lane compares false.
    LANE_OP F less(F a, F b) { return _mm_cmplt_ps(a, b); }
    LANE_OP F greaterEqual(F a, F b) { return _mm_cmpge_ps(a, b); }
    LANE_OP F equal(F a, F b) { return _mm_cmpeq_ps(a, b); }
    LANE_OP F greater(F a, F b) { return _mm_cmpgt_ps(a, b); }
    LANE_OP F unordered(F a, F b) { return _mm_cmpunord_ps(a, b); } // either is NaN
    LANE_OP F bitAnd(F a, F b) { return _mm_and_ps(a, b); }
    LANE_OP F bitOr(F a, F b) { return _mm_or_ps(a, b); }
    LANE_OP F bitXor(F a, F b) { return _mm_xor_ps(a, b); }
    LANE_OP F bitAndNot(F mask, F a) { return _mm_andnot_ps(mask, a); } // a where mask is clear
    LANE_OP F bitNot(F a) { return _mm_xor_ps(a, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
    LANE_OP F select(F mask, F ifSet, F otherwise)
    {
        return _mm_or_ps(_mm_and_ps(mask, ifSet), _mm_andnot_ps(mask, otherwise));
    }
    LANE_OP int mask(F a) { return _mm_movemask_ps(a); }
    // Chunks of the callers' own arrays, aligned to `bytes`.
    LANE_OP F load(const float* p) { return _mm_load_ps(p); }
    LANE_OP void store(float* p, F a) { _mm_store_ps(p, a); }
    LANE_OP F loadUnaligned(const float* p) { return _mm_loadu_ps(p); }
    LANE_OP void storeUnaligned(float* p, F a) { _mm_storeu_ps(p, a); }

    LANE_OP I setInt(int32_t v) { return _mm_set1_epi32(v); }
    LANE_OP I zeroInt() { return _mm_setzero_si128(); }
    LANE_OP I laneIndex() { return _mm_setr_epi32(0, 1, 2, 3); } // 0, 1, 2, ...
    LANE_OP I addInt(I a, I b) { return _mm_add_epi32(a, b); }
    LANE_OP I subInt(I a, I b) { return _mm_sub_epi32(a, b); }
    LANE_OP I minInt(I a, I b)
    {
        const I aAbove = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aAbove, b), _mm_andnot_si128(aAbove, a));
    }
    LANE_OP I maxInt(I a, I b)
    {
        const I aAbove = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(aAbove, a), _mm_andnot_si128(aAbove, b));
    }
    LANE_OP I andInt(I a, I b) { return _mm_and_si128(a, b); }
    LANE_OP I orInt(I a, I b) { return _mm_or_si128(a, b); }
    LANE_OP I andNotInt(I mask, I a) { return _mm_andnot_si128(mask, a); } // a where mask is clear
    LANE_OP I lessInt(I a, I b) { return _mm_cmplt_epi32(a, b); }
    template <int Bits>
    LANE_OP I shiftLeft(I a)
    {
        return _mm_slli_epi32(a, Bits);
    }

    LANE_OP I truncate(F a) { return _mm_cvttps_epi32(a); } // towards zero
    LANE_OP F toFloat(I a) { return _mm_cvtepi32_ps(a); }
    LANE_OP I bits(F a) { return _mm_castps_si128(a); }
    LANE_OP F fromBits(I a) { return _mm_castsi128_ps(a); }

    // a0 b0 a1 b1 ... : 2 x count int32 to unaligned memory.
    LANE_OP void storePairs(void* out, I a, I b)
    {
        _mm_storeu_si128(static_cast<__m128i*>(out), _mm_unpacklo_epi32(a, b));
        _mm_storeu_si128(static_cast<__m128i*>(out) + 1, _mm_unpackhi_epi32(a, b));
    }

    // The lanes of an F as doubles: lanes 0 ... count / 2 - 1 in low, the rest in high.
    struct Wide {
        D low, high;
    };
    LANE_OP D set(double v) { return _mm_set1_pd(v); }
    LANE_OP D add(D a, D b) { return _mm_add_pd(a, b); }
    LANE_OP D sub(D a, D b) { return _mm_sub_pd(a, b); }
    LANE_OP D mul(D a, D b) { return _mm_mul_pd(a, b); }
    LANE_OP D div(D a, D b) { return _mm_div_pd(a, b); }
    LANE_OP Wide widen(F a) { return {_mm_cvtps_pd(a), _mm_cvtps_pd(_mm_movehl_ps(a, a))}; }
    LANE_OP F narrow(Wide a) { return _mm_movelh_ps(_mm_cvtpd_ps(a.low), _mm_cvtpd_ps(a.high)); }
    // table[index] per lane.
    LANE_OP Wide gather(const double* table, I index)
    {
        alignas(16) int32_t at[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), index);
        return {_mm_loadh_pd(_mm_load_sd(table + at[0]), table + at[1]),
                _mm_loadh_pd(_mm_load_sd(table + at[2]), table + at[3])};
    }
    // The low 32 bits of every double, in lane order.
    LANE_OP I lowWords(Wide a)
    {
        return _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(a.low), _mm_castpd_ps(a.high), _MM_SHUFFLE(2, 0, 2, 0)));
    }
#undef LANE_OP
};
