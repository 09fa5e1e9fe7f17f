// PNG pictures in and out, through libpng.
//
// Read: 8-bit grey as Y800, 16-bit grey as Y16, 8-bit RGB as RGB24, 8-bit RGBA as
// RGB32, palette pictures expanded to RGB24. Written: the same kinds back.
#pragma once

#include "host/pictures/picture.h"
#include "host/pictures/picture_metadata.h"

#include <filesystem>

namespace prismend {

// Throws UsageError naming the file and the reason when it cannot be read, holds a
// kind of picture prismend does not take, or claims a size that it could not hold.
PictureHeader readPngHeader(const std::filesystem::path& path);

Picture readPng(const std::filesystem::path& path);

// Writes through a temporary file in the target's folder (OutputFile), with the ICC
// profile of `metadata` if it has one.
void writePng(const std::filesystem::path& path, const Picture& picture, const PictureMetadata* metadata = nullptr);

} // namespace prismend
