// What the scalar and the vector kernels share: the frame checks and the
// per-pixel formula (the vector forms use it for the one to three pixels that end
// a row).
#pragma once

#include "filters/perspective/remap_maps.h"
#include "framework/image_view.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace remap_detail {

// False when the kernel must not remap: the destination is then black or, when
// its rows cannot be addressed, untouched (rules in remap_kernels.h).
inline bool prepareFrame(const ImageView& source, const ImageView& destination,
                         int32_t bytesPerPixel)
{
    const int32_t width = destination.width;
    const int32_t height = destination.height;
    const int64_t rowBytes = int64_t(width) * bytesPerPixel;
    if (!destination.pixels || width <= 0 || height <= 0 || destination.pitch < rowBytes)
        return false;
    const bool sourceFits = source.pixels && source.width == width && source.height == height &&
                            source.pitch >= rowBytes;
    if (sourceFits && width >= 4 && height >= 4)
        return true;
    for (int32_t i = 0; i < height; ++i)
        std::memset(destination.pixels + ptrdiff_t(i) * destination.pitch, 0, size_t(rowBytes));
    return false;
}

inline int32_t blend(int32_t s00, int32_t s01, int32_t s10, int32_t s11, RemapWeights w)
{
    const int32_t top = w.wx0 * s00 + w.wx1 * s01;
    const int32_t bottom = w.wx0 * s10 + w.wx1 * s11;
    return (top * w.wy0 + bottom * w.wy1) >> 8;
}

// The formula for one 8-bit channel with two multiplications by packed operands.
// Bottom samples in the low 16 bits, top ones in the high 16: wx0 * left + wx1 *
// right holds bottom and top, each at most 16 x 255. Multiplied by the 32-bit word
// (wy0, wy1), bits 16 to 31 of the product are top x wy0 + bottom x wy1 (at most
// 65280, and the low field bottom x wy0 carries nothing into them), so bits 24 to
// 31 are the result. Exact for weights 0 to 16, which every map entry has.
inline uint8_t blendPacked(uint32_t left, uint32_t right, uint32_t wx0, uint32_t wx1, uint32_t wy)
{
    const uint32_t rows = wx0 * left + wx1 * right;
    return uint8_t((uint64_t(rows) * wy) >> 24);
}

inline uint32_t weightsY(RemapWeights w)
{
    return uint32_t(uint16_t(w.wy0)) | uint32_t(uint16_t(w.wy1)) << 16;
}

// One pixel of 8-bit channels, every byte of the pixel interpolated. Entries come
// by value and the bytes are stored at the end: a byte store may alias anything,
// and would otherwise make the compiler reload the entry for every channel.
template <int BytesPerPixel>
inline void remapPixelBytes(const uint8_t* sourcePixels, ptrdiff_t pitch, RemapCoord c,
                            RemapWeights w, uint8_t* out)
{
    const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * BytesPerPixel;
    const uint8_t* bottom = top + pitch;
    const uint32_t wx0 = uint32_t(w.wx0), wx1 = uint32_t(w.wx1), wy = weightsY(w);
    uint8_t pixel[BytesPerPixel];
    for (int ch = 0; ch < BytesPerPixel; ++ch)
        pixel[ch] = blendPacked(bottom[ch] | uint32_t(top[ch]) << 16,
                                bottom[BytesPerPixel + ch] | uint32_t(top[BytesPerPixel + ch]) << 16,
                                wx0, wx1, wy);
    std::memcpy(out, pixel, BytesPerPixel);
}

// Runs pixel(coord, weights, out) for every pixel of a checked frame, row by row.
template <int BytesPerPixel, typename Pixel>
inline void forEachPixel(const ImageView& destination, const RemapCoord* coords,
                         const RemapWeights* weights, Pixel pixel)
{
    const size_t width = size_t(destination.width);
    const int32_t height = destination.height;
    uint8_t* const pixels = destination.pixels;
    const ptrdiff_t pitch = destination.pitch;
    for (int32_t i = 0; i < height; ++i) {
        const RemapCoord* c = coords + size_t(i) * width;
        const RemapWeights* w = weights + size_t(i) * width;
        uint8_t* out = pixels + ptrdiff_t(i) * pitch;
        for (size_t j = 0; j < width; ++j, out += BytesPerPixel)
            pixel(c[j], w[j], out);
    }
}

} // namespace remap_detail
