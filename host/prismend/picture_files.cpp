/*
 * Passes header reading, picture reading and writing straight to the PNG functions, without
 * looking at the path's extension.
 */
#include "host/prismend/picture_files.h"

#include "host/prismend/png_io.h"

namespace prismend {

PictureHeader readPictureHeader(const std::filesystem::path& path) { return readPngHeader(path); }

Picture readPicture(const std::filesystem::path& path) { return readPng(path); }

void writePicture(const std::filesystem::path& path, const Picture& picture) { writePng(path, picture); }

} // namespace prismend
