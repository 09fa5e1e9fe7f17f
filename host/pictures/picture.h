// A picture as prismend reads and writes it: the pixels of one frame (host/session/frame.h),
// and what a picture file declares in its header.
#pragma once

#include "host/session/frame.h"

#include <cstdint>

namespace prismend {

using Picture = Frame;

inline Picture makePicture(PixelFormat format, int32_t width, int32_t height)
{
    return makeFrame(format, width, height);
}

// What a picture file holds, from its header only.
struct PictureHeader {
    PixelFormat format;
    int32_t width;
    int32_t height;
};

} // namespace prismend
