// SSE2 forms of the RGB remap kernels, for processors without SSSE3: four output
// pixels per step, the one to three pixels that end a row with the scalar
// formula. SSE2 is part of every x86-64, so no target attribute is needed.
//
// The formula as one sum of four products: with W00 = wx0 wy0, W01 = wx1 wy0,
// W10 = wx0 wy1, W11 = wx1 wy1 (each at most 256),
//   out = (W00 S(y, x) + W10 S(y + 1, x) + W01 S(y, x + 1) + W11 S(y + 1, x + 1)) >> 8,
// the same integer as the formula in remap_kernels.h. Per pixel, the 8 bytes at
// column x of rows y and y + 1 are interleaved into 16-bit pairs
// (S(y, x), S(y + 1, x)) per channel; pmaddwd with (W00, W10) and with (W01, W11)
// for column x + 1 gives the sum (at most 65280) in a 32-bit lane per channel.
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"

#include <emmintrin.h>

namespace perspective {

using namespace remap_detail;

namespace {

// The weight products of two entries: per entry, the 32-bit lane (W00, W10) for
// column x and (W01, W11) for column x + 1.
struct TwoWeights {
    __m128i left0, right0, left1, right1;
};

inline TwoWeights loadTwoWeights(const RemapWeights* w)
{
    const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w)); // wx0 wx1 wy0 wy1
    const __m128i wx =
        _mm_shufflehi_epi16(_mm_shufflelo_epi16(entries, _MM_SHUFFLE(1, 1, 0, 0)), _MM_SHUFFLE(1, 1, 0, 0));
    const __m128i wy = _mm_shuffle_epi32(entries, _MM_SHUFFLE(3, 3, 1, 1)); // wy0 wy1 twice
    const __m128i products = _mm_mullo_epi16(wx, wy);                       // W00 W10 W01 W11 per entry
    return {_mm_shuffle_epi32(products, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_epi32(products, _MM_SHUFFLE(1, 1, 1, 1)),
            _mm_shuffle_epi32(products, _MM_SHUFFLE(2, 2, 2, 2)), _mm_shuffle_epi32(products, _MM_SHUFFLE(3, 3, 3, 3))};
}

// One output pixel: the unshifted sum per channel in four 32-bit lanes (RGB24:
// three channels and a lane whose result is not stored).
template <int BytesPerPixel>
inline __m128i blendOne(const uint8_t* sourcePixels, ptrdiff_t pitch, RemapCoord c, __m128i left, __m128i right)
{
    const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * BytesPerPixel;
    const __m128i rows = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + pitch)));
    const __m128i zero = _mm_setzero_si128();
    // The pairs of column x + 1 start at byte 2 x BytesPerPixel of the interleaved rows.
    const __m128i second =
        BytesPerPixel == 4 ? _mm_unpackhi_epi8(rows, zero) : _mm_unpacklo_epi8(_mm_srli_si128(rows, 6), zero);
    return _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(rows, zero), left), _mm_madd_epi16(second, right));
}

// Four output pixels as bytes, four per pixel.
template <int BytesPerPixel>
inline __m128i blendFour(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c, const RemapWeights* w)
{
    const TwoWeights first = loadTwoWeights(w), second = loadTwoWeights(w + 2);
    const __m128i p0 = blendOne<BytesPerPixel>(sourcePixels, pitch, c[0], first.left0, first.right0);
    const __m128i p1 = blendOne<BytesPerPixel>(sourcePixels, pitch, c[1], first.left1, first.right1);
    const __m128i p2 = blendOne<BytesPerPixel>(sourcePixels, pitch, c[2], second.left0, second.right0);
    const __m128i p3 = blendOne<BytesPerPixel>(sourcePixels, pitch, c[3], second.left1, second.right1);
    // Shifted, every lane is at most 255: the signed and unsigned packs keep it.
    const __m128i low = _mm_packs_epi32(_mm_srli_epi32(p0, 8), _mm_srli_epi32(p1, 8));
    const __m128i high = _mm_packs_epi32(_mm_srli_epi32(p2, 8), _mm_srli_epi32(p3, 8));
    return _mm_packus_epi16(low, high);
}

// Four output pixels; RGB24 drops byte 3 of each: pixels 0 and 1 in the low 48 bits
// of one word, 2 and 3 of the other, stored as 8 and 4 bytes, so that nothing beyond
// the group is written.
template <int BytesPerPixel>
inline void remapFour(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c, const RemapWeights* w,
                      uint8_t* out)
{
    const __m128i bytes = blendFour<BytesPerPixel>(sourcePixels, pitch, c, w);
    if constexpr (BytesPerPixel == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    } else {
        const uint64_t lowPair = uint64_t(_mm_cvtsi128_si64(bytes));
        const uint64_t highPair = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(bytes, bytes)));
        const uint64_t first = (lowPair & 0xFFFFFF) | ((lowPair >> 8) & 0xFFFFFF000000);
        const uint64_t second = (highPair & 0xFFFFFF) | ((highPair >> 8) & 0xFFFFFF000000);
        const uint64_t head = first | second << 48;
        const uint32_t tail = uint32_t(second >> 16);
        std::memcpy(out, &head, 8);
        std::memcpy(out + 8, &tail, 4);
    }
}

} // namespace

namespace sse2 {

void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<3, 4, remapFour<3>, remapPixelBytes<3>>(source, destination, coords, weights, rows);
}

void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<4, 4, remapFour<4>, remapPixelBytes<4>>(source, destination, coords, weights, rows);
}

} // namespace sse2

} // namespace perspective
