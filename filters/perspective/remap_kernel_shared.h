// What the scalar and the vector kernels share: the frame checks and the
// per-pixel formula of the RGB kernels (the vector forms use it for the one to
// three pixels that end a row).
#pragma once

#include "filters/perspective/remap_maps.h"
#include "framework/image_view.h"
#include "framework/row_range.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace perspective {

namespace remap_detail {

// False when the kernel must not remap: the destination's rows of the range are
// then black or, when its rows cannot be addressed, untouched (rules in
// remap_kernels.h). Cuts rows down to the frame's.
inline bool prepareFrame(const ImageView& source, const ImageView& destination, int32_t bytesPerPixel, RowRange& rows)
{
    const int32_t width = destination.width;
    const int32_t height = destination.height;
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    if (!destination.pixels || width <= 0 || height <= 0 || destination.pitch < rowBytes)
        return false;
    rows = rowsWithin(rows, height);
    const bool sourceFits =
        source.pixels && source.width == width && source.height == height && source.pitch >= rowBytes;
    if (sourceFits && width >= 4 && height >= 4)
        return true;
    for (int32_t i = rows.begin; i < rows.end; ++i)
        std::memset(destination.pixels + ptrdiff_t(i) * destination.pitch, 0, size_t(rowBytes));
    return false;
}

// Two channels of two pixels at once, in 64-bit words of 16-bit fields (l0, l1,
// r0, r1): two channels of the left and of the right sample. Rows first: top x wy0
// + bottom x wy1 per field is at most 16 x 255, so no field carries into the next.
// Then columns: that word times wx1 + wx0 x 2^32 has wx0 l + wx1 r per channel
// (at most 65280) in its upper half, and the high byte of each field is a result.
// The sum of the four products is the same integer as in the formula, so the
// result is exact for weights 0 to 16, which every map entry has.
inline uint64_t columnWeights(RemapWeights w) { return uint64_t(uint16_t(w.wx1)) | uint64_t(uint16_t(w.wx0)) << 32; }

inline uint32_t blendRowsThenColumns(uint64_t top, uint64_t bottom, uint64_t wy0, uint64_t wy1, uint64_t wx)
{
    return uint32_t(((top * wy0 + bottom * wy1) * wx) >> 32);
}

inline uint32_t load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

constexpr uint64_t evenBytes = 0x00FF00FF00FF00FFu;

// Channels 0 and 2 of the two samples of a row (fields l0 l1 r0 r1), and 1 and 3.
template <int BytesPerPixel>
inline void rowFields(const uint8_t* p, uint64_t& even, uint64_t& odd)
{
    if constexpr (BytesPerPixel == 4) {
        const uint64_t both = load64(p);
        even = both & evenBytes;
        odd = (both >> 8) & evenBytes;
    } else {
        // Four bytes from each pixel; the fourth belongs to the next pixel and only
        // fills a field whose result is not stored.
        const uint64_t both = uint64_t(load32(p)) | uint64_t(load32(p + 3)) << 32;
        even = both & evenBytes;
        odd = (both >> 8) & evenBytes;
    }
}

// One RGB24 or RGB32 pixel, every byte interpolated, through the packed words
// above. Entries come by value and the bytes are stored at the end: a byte store
// may alias anything, and would otherwise make the compiler reload the entry.
template <int BytesPerPixel>
inline void remapPixelBytes(const uint8_t* sourcePixels, ptrdiff_t pitch, RemapCoord c, RemapWeights w, uint8_t* out)
{
    static_assert(BytesPerPixel == 3 || BytesPerPixel == 4);
    const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * BytesPerPixel;
    const uint8_t* bottom = top + pitch;
    const uint64_t wx = columnWeights(w), wy0 = uint16_t(w.wy0), wy1 = uint16_t(w.wy1);
    uint64_t topEven, topOdd, bottomEven, bottomOdd;
    rowFields<BytesPerPixel>(top, topEven, topOdd);
    rowFields<BytesPerPixel>(bottom, bottomEven, bottomOdd);
    const uint32_t even = blendRowsThenColumns(topEven, bottomEven, wy0, wy1, wx);
    const uint32_t odd = blendRowsThenColumns(topOdd, bottomOdd, wy0, wy1, wx);
    const uint32_t pixel = ((even >> 8) & 0x00FF00FFu) | (odd & 0xFF00FF00u);
    std::memcpy(out, &pixel, BytesPerPixel);
}

// Runs pixel(coord, weights, out) for every pixel of the rows of a checked frame,
// row by row.
template <int BytesPerPixel, typename Pixel>
inline void forEachPixel(const ImageView& destination, RowRange rows, const RemapCoord* coords,
                         const RemapWeights* weights, Pixel pixel)
{
    const size_t width = size_t(destination.width);
    uint8_t* const pixels = destination.pixels;
    const ptrdiff_t pitch = destination.pitch;
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const RemapCoord* c = coords + size_t(i) * width;
        const RemapWeights* w = weights + size_t(i) * width;
        uint8_t* out = pixels + ptrdiff_t(i) * pitch;
        // Unrolled, so that the loop's own counting is spread over four pixels.
#pragma GCC unroll 4
        for (size_t j = 0; j < width; ++j, out += BytesPerPixel)
            pixel(c[j], w[j], out);
    }
}

// The upper-left source sample of a map entry.
template <int BytesPerPixel>
[[gnu::always_inline]] inline const uint8_t* topOf(const uint8_t* sourcePixels, ptrdiff_t pitch, RemapCoord c)
{
    return sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * BytesPerPixel;
}

// How far ahead a prefetching row loop fetches the map entries.
inline constexpr size_t mapAhead = 256;

// The row loop of the vector kernels: Group(sourcePixels, pitch, coords, weights, out)
// writes GroupPixels pixels, Pixel(sourcePixels, pitch, coord, weights, out) each of
// the pixels that end a row. Inlined into each kernel, so that it takes the kernel's
// target attribute. With Ahead above 0, each group but the last few of a row first
// prefetches both source rows of the entry Ahead pixels on, which keeps the bounds of
// every map entry and so lies inside the source frame, and the map entries mapAhead
// on while they lie in the row.
template <int BytesPerPixel, size_t GroupPixels, auto Group, auto Pixel, size_t Ahead = 0>
[[gnu::always_inline]] inline void remapRowsInGroups(const ImageView& source, const ImageView& destination,
                                                     const RemapCoord* coords, const RemapWeights* weights,
                                                     RowRange rows)
{
    if (!prepareFrame(source, destination, BytesPerPixel, rows))
        return;
    const uint8_t* sourcePixels = source.pixels;
    const ptrdiff_t pitch = source.pitch;
    const size_t width = size_t(destination.width);
    const size_t groupEnd = width - width % GroupPixels;
    const size_t prefetchEnd = Ahead > 0 && groupEnd > Ahead ? groupEnd - Ahead : 0;
    constexpr size_t groupMapBytes = GroupPixels * sizeof(RemapCoord);
    for (int32_t i = rows.begin; i < rows.end; ++i) {
        const RemapCoord* c = coords + size_t(i) * width;
        const RemapWeights* w = weights + size_t(i) * width;
        uint8_t* out = destination.pixels + ptrdiff_t(i) * destination.pitch;
        size_t j = 0;
        for (; j < prefetchEnd; j += GroupPixels, out += GroupPixels * BytesPerPixel) {
            const uint8_t* ahead = topOf<BytesPerPixel>(sourcePixels, pitch, c[j + Ahead]);
            __builtin_prefetch(ahead, 0, 3);
            __builtin_prefetch(ahead + pitch, 0, 3);
            if (j + mapAhead + GroupPixels <= width)
                for (size_t k = 0; k < groupMapBytes; k += 64) {
                    __builtin_prefetch(reinterpret_cast<const uint8_t*>(c + j + mapAhead) + k, 0, 3);
                    __builtin_prefetch(reinterpret_cast<const uint8_t*>(w + j + mapAhead) + k, 0, 3);
                }
            Group(sourcePixels, pitch, c + j, w + j, out);
        }
        for (; j < groupEnd; j += GroupPixels, out += GroupPixels * BytesPerPixel)
            Group(sourcePixels, pitch, c + j, w + j, out);
        for (; j < width; ++j, out += BytesPerPixel)
            Pixel(sourcePixels, pitch, c[j], w[j], out);
    }
}

} // namespace remap_detail

} // namespace perspective
