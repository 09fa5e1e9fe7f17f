// Loads of source samples that the vector remap kernels share. SSE2 instructions
// only, which every x86-64 has, so the SSSE3 and the AVX2 forms inline them into
// their own code.
#pragma once

#include "filters/perspective/remap_kernel_shared.h"

#include <emmintrin.h>

#include <cstring>

namespace perspective::remap_detail {

// 8 bytes at each address, in the low and the high half.
[[gnu::always_inline]] inline __m128i loadPixelPairs(const uint8_t* first, const uint8_t* second)
{
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
    return _mm_castps_si128(_mm_loadh_pi(low, reinterpret_cast<const __m64*>(second)));
}

// The top and the bottom pair of Y800 pixel K of four into 16-bit lanes 2K, 2K + 1.
template <int K>
[[gnu::always_inline]] inline __m128i insertPairs(__m128i samples, const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                  RemapCoord c)
{
    const uint8_t* p = topOf<1>(sourcePixels, pitch, c);
    uint16_t topPair, bottomPair;
    std::memcpy(&topPair, p, 2);
    std::memcpy(&bottomPair, p + pitch, 2);
    return _mm_insert_epi16(_mm_insert_epi16(samples, topPair, 2 * K), bottomPair, 2 * K + 1);
}

} // namespace perspective::remap_detail
