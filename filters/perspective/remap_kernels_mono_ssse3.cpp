// SSSE3 forms of the Y800 and Y16 remap kernels: groups of pixels gathered into
// vector lanes (16 Y800 or 8 Y16 pixels per step), the pixels that end a row
// with the scalar formula. The row loops carry the target attribute, so only they
// need SSSE3.
//
// Per pixel, one 16-bit lane holds the two samples of the top row (x and x + 1),
// the next lane those of the bottom row. pmaddubsw with the bytes (wx0, wx1) gives
// top and bottom (at most 16 x 255 = 4080), pmaddwd with the 16-bit pair
// (wy0, wy1), which each weight entry holds as it is, gives top x wy0 + bottom x
// wy1 (at most 65280) in a 32-bit lane; shifted right by 8 it is the scalar result.
//
// Y16 runs the same steps twice, on the low and on the high bytes of the samples.
// The formula is linear and every term is positive, so with L and H the sums of
// the low and of the high bytes the sum of the samples is 256 H + L, and shifted
// right by 8 it is H + (L >> 8): at most 65280 + 255, so 65535 stays 65535.
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "filters/perspective/remap_sample_loads.h"
#include "filters/perspective/remap_kernels_mono_pixel.h"
#include "framework/cpu_targets.h"

#include <tmmintrin.h>

namespace perspective {

using namespace remap_detail;

namespace {

// The weights of four entries: the bytes (wx0, wx1) per 16-bit lane twice, for the
// top and the bottom lane of a pixel, and the 16-bit pair (wy0, wy1) per 32-bit
// lane. Weights lie in 0 ... 16, so the low byte of each is the weight.
struct FourWeights {
    __m128i wx, wy;
};

TARGET_SSSE3 inline FourWeights loadFourWeights(const RemapWeights* w)
{
    const __m128 first = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w)));
    const __m128 second = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w + 2)));
    const __m128i wx = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    return {_mm_shuffle_epi8(wx, _mm_setr_epi8(0, 2, 0, 2, 4, 6, 4, 6, 8, 10, 8, 10, 12, 14, 12, 14)),
            _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)))};
}

// top x wy0 + bottom x wy1 per 32-bit lane, from byte pairs laid out as above.
TARGET_SSSE3 inline __m128i blendFour(__m128i samples, FourWeights w)
{
    return _mm_madd_epi16(_mm_maddubs_epi16(samples, w.wx), w.wy);
}

TARGET_SSSE3 inline __m128i y800Four(const uint8_t* top, ptrdiff_t pitch, const RemapCoord* c, const RemapWeights* w)
{
    __m128i samples = insertPairs<0>(_mm_setzero_si128(), top, pitch, c[0]);
    samples = insertPairs<1>(samples, top, pitch, c[1]);
    samples = insertPairs<2>(samples, top, pitch, c[2]);
    samples = insertPairs<3>(samples, top, pitch, c[3]);
    return _mm_srli_epi32(blendFour(samples, loadFourWeights(w)), 8);
}

// Samples x ... x + 3 of the top row in the low, of the bottom row in the high
// half (x <= W - 4 keeps the 8 bytes inside the row), sorted into the low bytes
// of x and x + 1 (top, bottom) in dword 0 and their high bytes in dword 1.
TARGET_SSSE3 inline __m128i y16Pixel(const uint8_t* top, ptrdiff_t pitch, RemapCoord c)
{
    const uint8_t* p = topOf<2>(top, pitch, c);
    const __m128i rows = loadPixelPairs(p, p + pitch);
    return _mm_shuffle_epi8(rows, _mm_setr_epi8(0, 2, 8, 10, 1, 3, 9, 11, -1, -1, -1, -1, -1, -1, -1, -1));
}

TARGET_SSSE3 inline __m128i y16Four(const uint8_t* top, ptrdiff_t pitch, const RemapCoord* c, const RemapWeights* w)
{
    const __m128 first = _mm_castsi128_ps(_mm_unpacklo_epi64(y16Pixel(top, pitch, c[0]), y16Pixel(top, pitch, c[1])));
    const __m128 second = _mm_castsi128_ps(_mm_unpacklo_epi64(y16Pixel(top, pitch, c[2]), y16Pixel(top, pitch, c[3])));
    const __m128i low = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i high = _mm_castps_si128(_mm_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1)));
    const FourWeights weights = loadFourWeights(w);
    return _mm_add_epi32(blendFour(high, weights), _mm_srli_epi32(blendFour(low, weights), 8));
}

// The low 16 bits of the dwords of two vectors, in order (SSSE3 has no unsigned
// 32-to-16 pack).
TARGET_SSSE3 inline __m128i lowWords(__m128i first, __m128i second)
{
    const __m128i pick = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
    return _mm_unpacklo_epi64(_mm_shuffle_epi8(first, pick), _mm_shuffle_epi8(second, pick));
}

// 16 Y800 or 8 Y16 pixels, stored as one 16-byte vector.
template <typename Sample>
TARGET_SSSE3 inline void remapGroup(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                    const RemapWeights* w, uint8_t* out)
{
    __m128i values;
    if constexpr (sizeof(Sample) == 1) {
        const __m128i first =
            _mm_packs_epi32(y800Four(sourcePixels, pitch, c, w), y800Four(sourcePixels, pitch, c + 4, w + 4));
        const __m128i second =
            _mm_packs_epi32(y800Four(sourcePixels, pitch, c + 8, w + 8), y800Four(sourcePixels, pitch, c + 12, w + 12));
        values = _mm_packus_epi16(first, second);
    } else {
        values = lowWords(y16Four(sourcePixels, pitch, c, w), y16Four(sourcePixels, pitch, c + 4, w + 4));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), values);
}

template <typename Sample>
TARGET_SSSE3 void remapRows(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                            const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<sizeof(Sample), 16 / sizeof(Sample), remapGroup<Sample>, remapMonoPixel<Sample>>(
        source, destination, coords, weights, rows);
}

} // namespace

namespace ssse3 {

void remapY800(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
               const RemapWeights* weights, RowRange rows)
{
    remapRows<uint8_t>(source, destination, coords, weights, rows);
}

void remapY16(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
              const RemapWeights* weights, RowRange rows)
{
    remapRows<uint16_t>(source, destination, coords, weights, rows);
}

} // namespace ssse3

} // namespace perspective
