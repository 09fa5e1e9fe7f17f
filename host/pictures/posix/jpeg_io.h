// JPEG pictures in, through libjpeg(-turbo): 8-bit grey as Y800, 8-bit colour
// (YCbCr or RGB) as RGB24. Corrupt or truncated data fails the read instead of
// giving the grey that the library puts in its place.
#pragma once

#include "host/pictures/picture_files.h"

namespace prismend {

PictureHeader readJpegHeader(const std::filesystem::path& path);
Picture readJpeg(const std::filesystem::path& path);

} // namespace prismend
