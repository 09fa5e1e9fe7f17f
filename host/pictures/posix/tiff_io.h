// TIFF pictures in and out, through libtiff. Read: 8- and 16-bit grey (black is zero)
// as Y800 and Y16, 8-bit RGB as RGB24, 8-bit RGB with an extra sample as RGB32; strips
// of interleaved samples, any compression libtiff decodes. Written: the same kinds,
// deflate-compressed.
#pragma once

#include "host/pictures/picture_files.h"
#include "host/pictures/picture_metadata.h"

namespace prismend {

PictureHeader readTiffHeader(const std::filesystem::path& path);
Picture readTiff(const std::filesystem::path& path);

// With the ICC profile of `metadata` if it has one.
void writeTiff(const std::filesystem::path& path, const Picture& picture, const PictureMetadata* metadata = nullptr);

} // namespace prismend
