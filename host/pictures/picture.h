// A picture as prismend reads and writes it: the pixels of one frame (host/session/frame.h),
// and what a picture file declares in its header.
#pragma once

#include "host/session/frame.h"

#include <algorithm>
#include <cstdint>

namespace prismend {

using Picture = Frame;

inline Picture makePicture(PixelFormat format, int32_t width, int32_t height)
{
    return makeFrame(format, width, height);
}

// A picture whose pixel memory is reserved, not yet taken: a reader adds the rows as it
// decodes them (growTo), so that a file that ends early costs only the rows it held.
inline Picture reservePicture(PixelFormat format, int32_t width, int32_t height)
{
    Picture picture{format, width, height, {}};
    picture.pixels.reserve(picture.lineBytes() * size_t(height));
    return picture;
}

// Makes the first `rows` rows part of the picture (new ones zero); the first new row.
inline uint8_t* growTo(Picture& picture, size_t rows)
{
    const size_t start = picture.pixels.size();
    picture.pixels.resize(std::max(start, rows * picture.lineBytes())); // within the reserve: no move
    return picture.pixels.data() + start;
}

// What a picture file holds, from its header only.
struct PictureHeader {
    PixelFormat format;
    int32_t width;
    int32_t height;
};

} // namespace prismend
