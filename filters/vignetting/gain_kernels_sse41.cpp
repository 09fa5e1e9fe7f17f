// The kernels 16 bytes at a time. Compiled for SSSE3 and SSE4.1 function by function,
// so the module still runs on any x86-64; selectGainKernel picks them only when both exist.
#include "filters/vignetting/gain_kernels.h"

#include "filters/vignetting/gain_samples.h"
#include "framework/cpu_targets.h"

#include <cstddef>
#include <immintrin.h>

namespace vignetting {

namespace {

TARGET_SSE41 inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
TARGET_SSE41 inline void store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// Eight 32-bit gains, four of a then four of b, limited to 0 ... 32767 in 16-bit lanes.
TARGET_SSE41 inline __m128i gainWords(__m128i a, __m128i b)
{
    return _mm_min_epu16(_mm_packus_epi32(a, b), _mm_set1_epi16(32767));
}

// Byte samples times 16-bit gains: with the sample in the high byte of its lane the high
// half of the 16 x 16-bit product is (v x g) >> 8 exactly, at most 32638 for v <= 255,
// so the unsigned byte pack limits it to 255.
TARGET_SSE41 inline __m128i scaledBytes(__m128i samples, __m128i lowGains, __m128i highGains)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, samples), lowGains);
    const __m128i high = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, samples), highGains);
    return _mm_packus_epi16(low, high);
}

// A pshufb mask that puts 16-bit word w[i] into word i.
TARGET_SSE41 inline __m128i wordShuffle(int w0, int w1, int w2, int w3, int w4, int w5, int w6, int w7)
{
    auto lo = [](int w) { return char(2 * w); };
    auto hi = [](int w) { return char(2 * w + 1); };
    return _mm_setr_epi8(lo(w0), hi(w0), lo(w1), hi(w1), lo(w2), hi(w2), lo(w3), hi(w3), lo(w4), hi(w4), lo(w5), hi(w5),
                         lo(w6), hi(w6), lo(w7), hi(w7));
}

// RGB24 and RGB32, four pixels per group. RGB24 pixels a b c d are the bytes
// a a a b b b c c | c d d d, and the four bytes after the group get the gain 256, which
// keeps them as the source has them: the next group's store or the scalar loop writes
// them, and in place it reads them. Byte 3 of each RGB32 pixel gets the gain 256: it
// leaves as the source has it.
template <int BytesPerPixel>
TARGET_SSE41 void applyGainRGB(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                               int32_t pitch, const int32_t* map)
{
    if (width <= 0 || height <= 0)
        return;
    const int32_t groups = BytesPerPixel == 3 ? sse41::rgb24Groups(width) : width / 4;
    // Gain words g0 g1 g2 g3 256 256 256 256, spread over the bytes of the group.
    const __m128i unit = _mm_set1_epi32(256);
    const __m128i lowSpread =
        BytesPerPixel == 3 ? wordShuffle(0, 0, 0, 1, 1, 1, 2, 2) : wordShuffle(0, 0, 0, 4, 1, 1, 1, 4);
    const __m128i highSpread =
        BytesPerPixel == 3 ? wordShuffle(2, 3, 3, 3, 4, 4, 4, 4) : wordShuffle(2, 2, 2, 4, 3, 3, 3, 4);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source + ptrdiff_t(y) * pitch;
        uint8_t* d = destination + ptrdiff_t(y) * pitch;
        const int32_t* g = map + size_t(y) * size_t(width);
        for (int32_t x = 0; x < 4 * groups; x += 4) {
            const __m128i gains = gainWords(load(g + x), unit);
            const __m128i low = _mm_shuffle_epi8(gains, lowSpread), high = _mm_shuffle_epi8(gains, highSpread);
            store(d + BytesPerPixel * size_t(x), scaledBytes(load(s + BytesPerPixel * size_t(x)), low, high));
        }
        gain_samples::rowRGB<BytesPerPixel>(s, d, g, 4 * groups, width);
    }
}

} // namespace

TARGET_SSE41 void sse41::applyGainY800(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                       int32_t, const int32_t* map)
{
    if (width <= 0 || height <= 0)
        return;
    const int32_t groups = width / 16;
    for (int32_t y = 0; y < height; ++y) {
        const size_t offset = size_t(y) * size_t(width);
        const uint8_t* s = source + offset;
        uint8_t* d = destination + offset;
        const int32_t* g = map + offset;
        for (int32_t x = 0; x < 16 * groups; x += 16) {
            const __m128i low = gainWords(load(g + x), load(g + x + 4));
            const __m128i high = gainWords(load(g + x + 8), load(g + x + 12));
            store(d + x, scaledBytes(load(s + x), low, high));
        }
        gain_samples::rowY800(s, d, g, 16 * groups, width);
    }
}

TARGET_SSE41 void sse41::applyGainY16(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                      int32_t pitch, const int32_t* map)
{
    if (width <= 0 || height <= 0)
        return;
    const int32_t groups = width / 8;
    const __m128i zero = _mm_setzero_si128(), maxGain = _mm_set1_epi32(32767);
    // 65535 x 32767 < 2^31: the 32-bit products of limited gains never overflow.
    auto scaled = [&](__m128i samples, __m128i gains) TARGET_SSE41 {
        gains = _mm_min_epi32(_mm_max_epi32(gains, zero), maxGain);
        return _mm_srli_epi32(_mm_mullo_epi32(samples, gains), 8);
    };
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* s = source + ptrdiff_t(y) * pitch;
        uint8_t* d = destination + ptrdiff_t(y) * pitch;
        const int32_t* g = map + size_t(y) * size_t(width);
        for (int32_t x = 0; x < 8 * groups; x += 8) {
            const __m128i v = load(s + 2 * size_t(x));
            const __m128i p0 = scaled(_mm_cvtepu16_epi32(v), load(g + x));
            const __m128i p1 = scaled(_mm_cvtepu16_epi32(_mm_srli_si128(v, 8)), load(g + x + 4));
            store(d + 2 * size_t(x), _mm_packus_epi32(p0, p1));
        }
        gain_samples::rowY16(s, d, g, 8 * groups, width);
    }
}

TARGET_SSE41 void sse41::applyGainRGB24(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                        int32_t pitch, const int32_t* map)
{
    applyGainRGB<3>(source, destination, width, height, pitch, map);
}

TARGET_SSE41 void sse41::applyGainRGB32(const uint8_t* source, uint8_t* destination, int32_t width, int32_t height,
                                        int32_t pitch, const int32_t* map)
{
    applyGainRGB<4>(source, destination, width, height, pitch, map);
}

} // namespace vignetting
