// Picture files by kind: PNG, JPEG and TIFF in (told apart by their first bytes, not
// their names), and out in the format of their names (output_formats.h).
#pragma once

#include "host/pictures/picture.h"

#include <filesystem>

namespace prismend {

// Both throw UsageError naming the file and the reason when it cannot be read, holds
// a kind of picture prismend does not take, or declares a size no frame can have
// (picture_rules.h).
PictureHeader readPictureHeader(const std::filesystem::path& path);
Picture readPicture(const std::filesystem::path& path);

// Written through a temporary file in the target's folder (OutputFile), in the format of
// its name, with the default options.
void writePicture(const std::filesystem::path& path, const Picture& picture);

} // namespace prismend
