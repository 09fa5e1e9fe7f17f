// SSSE3 forms of the RGB remap kernels: four output pixels per step, the one to
// three pixels that end a row with the scalar formula. The kernels carry the
// target attribute, so the module runs on any x86-64 and only they need SSSE3.
//
// Per pixel, 8 bytes at column x of rows y and y + 1 hold the pixels x and x + 1.
// A byte shuffle pairs each channel of x with the same channel of x + 1, and
// pmaddubsw with (wx0, wx1) gives top and bottom in 16-bit lanes (at most
// 16 x 255 = 4080). top x wy0 + bottom x wy1 is at most 65280: it wraps neither
// as unsigned 16 bits, so pmullw, paddw and a logical shift by 8 give the scalar
// result exactly.
#include "filters/perspective/remap_kernels.h"

#include "filters/perspective/remap_kernel_shared.h"
#include "filters/perspective/remap_sample_loads.h"
#include "framework/cpu_targets.h"

#include <tmmintrin.h>

namespace perspective {

using namespace remap_detail;

namespace {

// Two output pixels, four 16-bit lanes each: the channels (RGB24: three channels
// and a zero lane).
template <int BytesPerPixel>
TARGET_SSSE3 inline __m128i blendTwo(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                     const RemapWeights* w)
{
    const uint8_t* first = sourcePixels + ptrdiff_t(c[0].y) * pitch + ptrdiff_t(c[0].x) * BytesPerPixel;
    const uint8_t* second = sourcePixels + ptrdiff_t(c[1].y) * pitch + ptrdiff_t(c[1].x) * BytesPerPixel;
    // Channel n of pixel x, then of pixel x + 1; -1 clears a byte.
    const __m128i pairChannels = BytesPerPixel == 4
        ? _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15)
        : _mm_setr_epi8(0, 3, 1, 4, 2, 5, -1, -1, 8, 11, 9, 12, 10, 13, -1, -1);
    const __m128i top = _mm_shuffle_epi8(loadPixelPairs(first, second), pairChannels);
    const __m128i bottom = _mm_shuffle_epi8(loadPixelPairs(first + pitch, second + pitch), pairChannels);

    // Two entries (wx0 wx1 wy0 wy1) of 16-bit weights, each between 0 and 16, so
    // the low byte of a weight is the weight.
    const __m128i entries = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w));
    const __m128i wx = _mm_shuffle_epi8(entries, _mm_setr_epi8(0, 2, 0, 2, 0, 2, 0, 2, 8, 10, 8, 10, 8, 10, 8, 10));
    const __m128i wy0 =
        _mm_shuffle_epi8(entries, _mm_setr_epi8(4, 5, 4, 5, 4, 5, 4, 5, 12, 13, 12, 13, 12, 13, 12, 13));
    const __m128i wy1 =
        _mm_shuffle_epi8(entries, _mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));

    const __m128i topSum = _mm_maddubs_epi16(top, wx);
    const __m128i bottomSum = _mm_maddubs_epi16(bottom, wx);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(topSum, wy0), _mm_mullo_epi16(bottomSum, wy1));
    return _mm_srli_epi16(sum, 8);
}

// Four output pixels; RGB24 drops the zero lanes: 12 bytes, stored as 8 and 4 so
// that nothing beyond the group is written.
template <int BytesPerPixel>
TARGET_SSSE3 inline void remapFour(const uint8_t* sourcePixels, ptrdiff_t pitch, const RemapCoord* c,
                                   const RemapWeights* w, uint8_t* out)
{
    const __m128i bytes = _mm_packus_epi16(blendTwo<BytesPerPixel>(sourcePixels, pitch, c, w),
                                           blendTwo<BytesPerPixel>(sourcePixels, pitch, c + 2, w + 2));
    if constexpr (BytesPerPixel == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    } else {
        const __m128i packed =
            _mm_shuffle_epi8(bytes, _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        const uint32_t last = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 8)));
        std::memcpy(out + 8, &last, 4);
    }
}

} // namespace

namespace ssse3 {

TARGET_SSSE3 void remapRGB24(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                             const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<3, 4, remapFour<3>, remapPixelBytes<3>>(source, destination, coords, weights, rows);
}

TARGET_SSSE3 void remapRGB32(const ImageView& source, const ImageView& destination, const RemapCoord* coords,
                             const RemapWeights* weights, RowRange rows)
{
    remapRowsInGroups<4, 4, remapFour<4>, remapPixelBytes<4>>(source, destination, coords, weights, rows);
}

} // namespace ssse3

} // namespace perspective
