// PNG pictures in and out, through libpng.
//
// Read: 8-bit grey as Y800, 16-bit grey as Y16, 8-bit RGB as RGB24, 8-bit RGBA as
// RGB32, palette pictures expanded to RGB24. Written: the same kinds back.
#pragma once

#include "host/prismend/picture.h"

#include <filesystem>

namespace prismend {

// What a PNG file holds, from its header only; throws UsageError naming the file and
// the reason when it cannot be read or holds a kind of picture prismend does not take.
struct PngHeader {
    PixelFormat format;
    int32_t width;
    int32_t height;
};
PngHeader readPngHeader(const std::filesystem::path& path);

Picture readPng(const std::filesystem::path& path);

// Writes through a temporary file in the target's folder (OutputFile).
void writePng(const std::filesystem::path& path, const Picture& picture);

} // namespace prismend
