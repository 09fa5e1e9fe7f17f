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

// One pixel of 8-bit channels, every byte of the pixel interpolated. Entries come
// by value and the bytes are stored at the end: a byte store may alias anything,
// and would otherwise make the compiler reload the entry for every channel.
template <int BytesPerPixel>
inline void remapPixelBytes(const uint8_t* sourcePixels, ptrdiff_t pitch, RemapCoord c,
                            RemapWeights w, uint8_t* out)
{
    const uint8_t* top = sourcePixels + ptrdiff_t(c.y) * pitch + ptrdiff_t(c.x) * BytesPerPixel;
    const uint8_t* bottom = top + pitch;
    uint8_t pixel[BytesPerPixel];
    for (int ch = 0; ch < BytesPerPixel; ++ch)
        pixel[ch] = uint8_t(blend(top[ch], top[BytesPerPixel + ch], bottom[ch],
                                  bottom[BytesPerPixel + ch], w));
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
