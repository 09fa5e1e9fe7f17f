// AVX2 forms of the RGB remap kernels: the steps of the SSSE3 forms on eight
// output pixels at a time, the one to seven pixels that end a row with the scalar
// formula, and the source of the pixels ahead prefetched. The kernels carry the
// target attribute, so only they need AVX2.
//
// A 256-bit vector holds the pixel pairs (8 bytes at column x of one row) of four
// pixels: 0, 1, 4, 5 of the group in one, 2, 3, 6, 7 in the other, so that the
// in-lane pack of the two gives the eight pixels in order. pmaddubsw with
// (wx0, wx1), then pmullw by wy0 and wy1 and a logical shift by 8 give the scalar
// result exactly (bounds in remap_kernels_ssse3.cpp).
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "framework/cpu_targets.h"

#include <immintrin.h>

namespace perspective {

using namespace remap_detail;

namespace {

[[gnu::always_inline]] TARGET_AVX2 inline __m128i loadPixelPairs(const uint8_t* first, const uint8_t* second)
{
    const __m128 low = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first)));
    return _mm_castps_si128(_mm_loadh_pi(low, reinterpret_cast<const __m64*>(second)));
}

template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline const uint8_t* topOf(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                                RemapCoord c)
{
    return sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * BytesPerPixel;
}

// The weights of pixels k, k + 1 (low lane) and k + 4, k + 5 (high lane) as the
// multipliers: wx as bytes (wx0, wx1) per 16-bit lane, wy0 and wy1 as 16-bit lanes,
// per channel. Weights lie in 0 ... 16, so the low byte of each is the weight.
struct FourWeights {
    __m256i wx, wy0, wy1;
};

[[gnu::always_inline]] TARGET_AVX2 inline FourWeights loadFourWeights(const RemapWeights* w)
{
    const __m256i entries = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4)), 1);
    const __m256i wx = _mm256_setr_epi8(0, 2, 0, 2, 0, 2, 0, 2, 8, 10, 8, 10, 8, 10, 8, 10, 0, 2, 0, 2, 0, 2, 0, 2, 8,
                                        10, 8, 10, 8, 10, 8, 10);
    const __m256i wy0 = _mm256_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13, 4, 5, 4, 5, 4, 5, 4,
                                         5, 12, 13, 12, 13, 12, 13, 12, 13);
    const __m256i wy1 = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7, 6,
                                         7, 14, 15, 14, 15, 14, 15, 14, 15);
    return {_mm256_shuffle_epi8(entries, wx), _mm256_shuffle_epi8(entries, wy0), _mm256_shuffle_epi8(entries, wy1)};
}

// Channel n of pixel x, then of pixel x + 1, per pixel pair; -1 clears a byte.
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline __m256i pairChannels()
{
    if constexpr (BytesPerPixel == 4)
        return _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9,
                                13, 10, 14, 11, 15);
    else
        return _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 8, 11, 9, 12, 10, 13, -1, -1, 0, 3, 1, 4, 2, 5, -1, -1, 8,
                                11, 9, 12, 10, 13, -1, -1);
}

// Four output pixels (k, k + 1, k + 4, k + 5), four 16-bit lanes each: the channels
// (RGB24: three channels and a zero lane).
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline __m256i blendFour(__m256i top, __m256i bottom, FourWeights w)
{
    top = _mm256_shuffle_epi8(top, pairChannels<BytesPerPixel>());
    bottom = _mm256_shuffle_epi8(bottom, pairChannels<BytesPerPixel>());
    const __m256i topSum = _mm256_maddubs_epi16(top, w.wx);
    const __m256i bottomSum = _mm256_maddubs_epi16(bottom, w.wx);
    const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(topSum, w.wy0), _mm256_mullo_epi16(bottomSum, w.wy1));
    return _mm256_srli_epi16(sum, 8);
}

// The pixel pairs of pixels k, k + 1, k + 4, k + 5 of the group, rows y and y + 1.
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline void loadFour(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                         const RemapCoord* c, __m256i& top, __m256i& bottom)
{
    const uint8_t* p0 = topOf<BytesPerPixel>(sourcePixels, pitch, c[0]);
    const uint8_t* p1 = topOf<BytesPerPixel>(sourcePixels, pitch, c[1]);
    const uint8_t* p4 = topOf<BytesPerPixel>(sourcePixels, pitch, c[4]);
    const uint8_t* p5 = topOf<BytesPerPixel>(sourcePixels, pitch, c[5]);
    top = _mm256_inserti128_si256(_mm256_castsi128_si256(loadPixelPairs(p0, p1)), loadPixelPairs(p4, p5), 1);
    bottom = _mm256_inserti128_si256(_mm256_castsi128_si256(loadPixelPairs(p0 + pitch, p1 + pitch)),
                                     loadPixelPairs(p4 + pitch, p5 + pitch), 1);
}

// Eight output pixels as bytes, four per pixel, in order.
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline __m256i blendEight(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                              const RemapCoord* c, const RemapWeights* w)
{
    __m256i top, bottom;
    loadFour<BytesPerPixel>(sourcePixels, pitch, c, top, bottom);
    const __m256i first = blendFour<BytesPerPixel>(top, bottom, loadFourWeights(w));
    loadFour<BytesPerPixel>(sourcePixels, pitch, c + 2, top, bottom);
    const __m256i second = blendFour<BytesPerPixel>(top, bottom, loadFourWeights(w + 2));
    return _mm256_packus_epi16(first, second);
}

// Eight output pixels; RGB24 drops the zero lanes: 24 bytes, stored as 16 and 8 so
// that nothing beyond the group is written.
template <int BytesPerPixel>
TARGET_AVX2 inline void remapEight(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                   const RemapWeights* w, uint8_t* out)
{
    const __m256i bytes = blendEight<BytesPerPixel>(sourcePixels, pitch, c, w);
    if constexpr (BytesPerPixel == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    } else {
        const __m256i lanes = _mm256_shuffle_epi8(
            bytes, _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8, 9, 10,
                                    12, 13, 14, -1, -1, -1, -1));
        const __m256i packed = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
    }
}

// How far ahead in the row the source is prefetched, in pixels. The source of a
// frame arriving from the host is in memory, not in the cache, and the positions
// of a curved row defeat the hardware prefetcher; 64 was fastest at 4K.
constexpr size_t prefetchAhead = 64;

// The two source rows that the entry will read, into the cache. The entry keeps
// the bounds of every map entry, so both lie inside the source frame.
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline void prefetchSource(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                               RemapCoord c)
{
    const uint8_t* top = topOf<BytesPerPixel>(sourcePixels, pitch, c);
    _mm_prefetch(reinterpret_cast<const char*>(top), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(top + pitch), _MM_HINT_T0);
}

// The rows in groups of eight pixels, each group prefetching the source of the
// entry prefetchAhead pixels on while that lies in the row.
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline void remapRows(const ImageView& source, const ImageView& destination,
                                                          const RemapCoord* coords, const RemapWeights* weights,
                                                          RowRange rows)
{
    if (!prepareFrame(source, destination, BytesPerPixel, rows))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    const size_t width = size_t(destination.width);
    const size_t groupEnd = width - width % 8;
    const size_t prefetchEnd = groupEnd > prefetchAhead ? groupEnd - prefetchAhead : 0;
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const RemapCoord* c = coords + size_t(i) * width;
        const RemapWeights* w = weights + size_t(i) * width;
        uint8_t* out = destination.pixels + ptrdiff_t(i) * destination.pitch;
        size_t j = 0;
        for (; j < prefetchEnd; j += 8, out += 8 * BytesPerPixel) {
            prefetchSource<BytesPerPixel>(sourcePixels, pitch, c[j + prefetchAhead]);
            remapEight<BytesPerPixel>(sourcePixels, pitch, c + j, w + j, out);
        }
        for (; j < groupEnd; j += 8, out += 8 * BytesPerPixel)
            remapEight<BytesPerPixel>(sourcePixels, pitch, c + j, w + j, out);
        for (; j < width; ++j, out += BytesPerPixel)
            remapPixelBytes<BytesPerPixel>(sourcePixels, pitch, c[j], w[j], out);
    }
}

} // namespace

namespace avx2 {

TARGET_AVX2 void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                            const RemapWeights* weights, RowRange rows)
{
    remapRows<3>(source, destination, coords, weights, rows);
}

TARGET_AVX2 void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                            const RemapWeights* weights, RowRange rows)
{
    remapRows<4>(source, destination, coords, weights, rows);
}

} // namespace avx2

} // namespace perspective
