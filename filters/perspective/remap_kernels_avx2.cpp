// AVX2 forms of the remap kernels: the steps of the SSSE3 forms in 256-bit vectors
// (eight RGB or Y16 pixels, sixteen Y800 pixels per step), the pixels that end a
// row with the scalar formula. Each step prefetches the source of a pixel further
// on and the map entries ahead. The kernels carry the target attribute, so only
// they need AVX2.
//
// RGB: a 256-bit vector holds the pixel pairs (8 bytes at column x of one row) of
// four pixels, 0, 1, 4, 5 of the group in one and 2, 3, 6, 7 in the other, so that
// the in-lane pack of the two gives the eight pixels in order. pmaddubsw with
// (wx0, wx1), then pmullw by wy0 and wy1 and a logical shift by 8 give the scalar
// result exactly (bounds in remap_kernels_ssse3.cpp).
//
// Y800 and Y16: per pixel one 32-bit lane holds the two samples of the top row (x
// and x + 1) and those of the bottom row as bytes; pmaddubsw with the bytes
// (wx0, wx1) and pmaddwd with (wy0, wy1) give the sum, Y16 on the low and on the
// high bytes apart (bounds in remap_kernels_mono_ssse3.cpp).
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "filters/perspective/remap_sample_loads.h"
#include "filters/perspective/remap_kernels_mono_pixel.h"
#include "framework/cpu_targets.h"

#include <immintrin.h>

namespace perspective {

using namespace remap_detail;

namespace {

// The map entries are read in order and the prefetcher follows them, but the
// source positions of a curved row defeat it, and a frame arriving from the host
// is in memory, not in the cache. Each step therefore prefetches both source rows
// of the entry a fixed distance on (each form's, chosen with bench/ on 4K frames),
// and the map entries mapAhead on (remapRowsInGroups).

[[gnu::always_inline]] TARGET_AVX2 inline __m256i fromHalves(__m128i low, __m128i high)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// Weight entries k, k + 1 in the low lane, k + 4, k + 5 in the high one.
[[gnu::always_inline]] TARGET_AVX2 inline __m256i loadEntryPairs(const RemapWeights* w)
{
    return fromHalves(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)),
                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 4)));
}

// The same 16-byte pattern in both lanes.
[[gnu::always_inline]] TARGET_AVX2 inline __m256i bothLanes(__m128i pattern)
{
    return _mm256_broadcastsi128_si256(pattern);
}

// RGB: the weights of pixels k, k + 1, k + 4, k + 5 as multipliers per channel: wx
// as bytes (wx0, wx1) per 16-bit lane, wy0 and wy1 as 16-bit lanes. Weights lie in
// 0 ... 16, so the low byte of each is the weight.
struct FourWeights {
    __m256i wx, wy0, wy1;
};

[[gnu::always_inline]] TARGET_AVX2 inline FourWeights loadFourWeights(const RemapWeights* w)
{
    const __m256i entries = loadEntryPairs(w);
    return {
        _mm256_shuffle_epi8(entries, bothLanes(_mm_setr_epi8(0, 2, 0, 2, 0, 2, 0, 2, 8, 10, 8, 10, 8, 10, 8, 10))),
        _mm256_shuffle_epi8(entries, bothLanes(_mm_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13))),
        _mm256_shuffle_epi8(entries, bothLanes(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15)))};
}

// Channel n of pixel x, then of pixel x + 1, per pixel pair; -1 clears a byte.
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline __m256i pairChannels()
{
    if constexpr (BytesPerPixel == 4)
        return bothLanes(_mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15));
    else
        return bothLanes(_mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 8, 11, 9, 12, 10, 13, -1, -1));
}

// Pixels k, k + 1, k + 4, k + 5 of the group: four 16-bit lanes each, the channels
// (RGB24: three channels and a zero lane).
template <int BytesPerPixel>
[[gnu::always_inline]] TARGET_AVX2 inline __m256i blendFour(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                            const RemapCoord* c, const RemapWeights* w)
{
    const uint8_t* p0 = topOf<BytesPerPixel>(sourcePixels, pitch, c[0]);
    const uint8_t* p1 = topOf<BytesPerPixel>(sourcePixels, pitch, c[1]);
    const uint8_t* p4 = topOf<BytesPerPixel>(sourcePixels, pitch, c[4]);
    const uint8_t* p5 = topOf<BytesPerPixel>(sourcePixels, pitch, c[5]);
    const __m256i top = fromHalves(loadPixelPairs(p0, p1), loadPixelPairs(p4, p5));
    const __m256i bottom = fromHalves(loadPixelPairs(p0 + pitch, p1 + pitch), loadPixelPairs(p4 + pitch, p5 + pitch));
    const FourWeights weights = loadFourWeights(w);
    const __m256i topSum = _mm256_maddubs_epi16(_mm256_shuffle_epi8(top, pairChannels<BytesPerPixel>()), weights.wx);
    const __m256i bottomSum =
        _mm256_maddubs_epi16(_mm256_shuffle_epi8(bottom, pairChannels<BytesPerPixel>()), weights.wx);
    const __m256i sum =
        _mm256_add_epi16(_mm256_mullo_epi16(topSum, weights.wy0), _mm256_mullo_epi16(bottomSum, weights.wy1));
    return _mm256_srli_epi16(sum, 8);
}

// Eight RGB pixels; RGB24 drops the zero lanes: 24 bytes, stored as 16 and 8 so
// that nothing beyond the group is written.
template <int BytesPerPixel>
TARGET_AVX2 inline void remapEight(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                   const RemapWeights* w, uint8_t* out)
{
    const __m256i bytes = _mm256_packus_epi16(blendFour<BytesPerPixel>(sourcePixels, pitch, c, w),
                                              blendFour<BytesPerPixel>(sourcePixels, pitch, c + 2, w + 2));
    if constexpr (BytesPerPixel == 4) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), bytes);
    } else {
        const __m256i lanes = _mm256_shuffle_epi8(
            bytes, bothLanes(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1)));
        const __m256i packed = _mm256_permutevar8x32_epi32(lanes, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_extracti128_si256(packed, 1));
    }
}

// Mono: the weights of eight entries in order, the bytes (wx0, wx1) twice per
// 32-bit lane (top and bottom pair) and the 16-bit pair (wy0, wy1) per 32-bit lane.
struct EightWeights {
    __m256i wx, wy;
};

[[gnu::always_inline]] TARGET_AVX2 inline EightWeights loadEightWeights(const RemapWeights* w)
{
    const __m256 first = _mm256_castsi256_ps(loadEntryPairs(w));
    const __m256 second = _mm256_castsi256_ps(loadEntryPairs(w + 2));
    const __m256i wx = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    return {_mm256_shuffle_epi8(wx, bothLanes(_mm_setr_epi8(0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14))),
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// top x wy0 + bottom x wy1 per 32-bit lane.
[[gnu::always_inline]] TARGET_AVX2 inline __m256i blendMono(__m256i samples, EightWeights w)
{
    return _mm256_madd_epi16(_mm256_maddubs_epi16(samples, w.wx), w.wy);
}

[[gnu::always_inline]] TARGET_AVX2 inline __m128i y800Four(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                           const RemapCoord* c)
{
    __m128i samples = insertPairs<0>(_mm_setzero_si128(), sourcePixels, pitch, c[0]);
    samples = insertPairs<1>(samples, sourcePixels, pitch, c[1]);
    samples = insertPairs<2>(samples, sourcePixels, pitch, c[2]);
    return insertPairs<3>(samples, sourcePixels, pitch, c[3]);
}

// Eight Y800 results, one per 32-bit lane, in order.
[[gnu::always_inline]] TARGET_AVX2 inline __m256i y800Eight(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                            const RemapCoord* c, const RemapWeights* w)
{
    const __m256i samples = fromHalves(y800Four(sourcePixels, pitch, c), y800Four(sourcePixels, pitch, c + 4));
    return _mm256_srli_epi32(blendMono(samples, loadEightWeights(w)), 8);
}

// Sixteen Y800 pixels, stored as one 16-byte vector.
TARGET_AVX2 inline void remapY800Group(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                       const RemapWeights* w, uint8_t* out)
{
    // The pack leaves the words of pixels 0-3, 8-11 | 4-7, 12-15; the permute puts
    // the 64-bit lanes in order.
    const __m256i words = _mm256_permute4x64_epi64(
        _mm256_packs_epi32(y800Eight(sourcePixels, pitch, c, w), y800Eight(sourcePixels, pitch, c + 8, w + 8)),
        _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
}

// Samples x ... x + 3 of the top and the bottom row of Y16 pixels k (low lane) and
// k + 4 (high lane); x <= W - 4 keeps the 8 bytes inside the row. Sorted into the
// low bytes of x and x + 1 (top, bottom) in dword 0 and their high bytes in dword 1
// of each lane.
[[gnu::always_inline]] TARGET_AVX2 inline __m256i y16Pixels(const uint8_t* sourcePixels, ptrdiff_t pitch,
                                                            const RemapCoord* c)
{
    const uint8_t* p = topOf<2>(sourcePixels, pitch, c[0]);
    const uint8_t* q = topOf<2>(sourcePixels, pitch, c[4]);
    const __m256i rows = fromHalves(loadPixelPairs(p, p + pitch), loadPixelPairs(q, q + pitch));
    return _mm256_shuffle_epi8(rows,
                               bothLanes(_mm_setr_epi8(0, 2, 8, 10, 1, 3, 9, 11, -1, -1, -1, -1, -1, -1, -1, -1)));
}

// Eight Y16 pixels, stored as one 16-byte vector.
TARGET_AVX2 inline void remapY16Group(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                      const RemapWeights* w, uint8_t* out)
{
    const __m256 first = _mm256_castsi256_ps(
        _mm256_unpacklo_epi64(y16Pixels(sourcePixels, pitch, c), y16Pixels(sourcePixels, pitch, c + 1)));
    const __m256 second = _mm256_castsi256_ps(
        _mm256_unpacklo_epi64(y16Pixels(sourcePixels, pitch, c + 2), y16Pixels(sourcePixels, pitch, c + 3)));
    const __m256i low = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m256i high = _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    const EightWeights weights = loadEightWeights(w);
    const __m256i values = _mm256_add_epi32(blendMono(high, weights), _mm256_srli_epi32(blendMono(low, weights), 8));
    // Every value is at most 65535, which the unsigned pack keeps.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(values, values), _MM_SHUFFLE(3, 1, 2, 0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(words));
}

} // namespace

namespace avx2 {

TARGET_AVX2 void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                           const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<1, 16, remapY800Group, remapMonoPixel<uint8_t>, 128>(source, destination, coords, weights, rows);
}

TARGET_AVX2 void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                          const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<2, 8, remapY16Group, remapMonoPixel<uint16_t>, 64>(source, destination, coords, weights, rows);
}

TARGET_AVX2 void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                            const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<3, 8, remapEight<3>, remapPixelBytes<3>, 64>(source, destination, coords, weights, rows);
}

TARGET_AVX2 void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                            const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<4, 8, remapEight<4>, remapPixelBytes<4>, 64>(source, destination, coords, weights, rows);
}

} // namespace avx2

} // namespace perspective
