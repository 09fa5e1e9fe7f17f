#include "host/pictures/picture_files.h"

#include "host/session/errors.h"
#include "host/pictures/posix/jpeg_io.h"
#include "host/pictures/output_formats.h"
#include "host/pictures/picture_limits.h"
#include "host/pictures/posix/png_io.h"
#include "host/session/text.h"
#include "host/pictures/posix/tiff_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace prismend {

namespace {

enum class FileKind { Png, Jpeg, Tiff };

FileKind kindOf(const std::filesystem::path& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        failToRead(path, std::strerror(errno));
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        failToRead(path, "it is a folder");
    unsigned char start[4] = {};
    const size_t got = std::fread(start, 1, sizeof start, file.get());
    const auto startsWith = [&](const char* magic) { return got == 4 && std::memcmp(start, magic, 4) == 0; };
    if (startsWith("\x89PNG"))
        return FileKind::Png;
    if (got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF)
        return FileKind::Jpeg;
    if (startsWith("II*\0") || startsWith("MM\0*") || startsWith("II+\0") || startsWith("MM\0+"))
        return FileKind::Tiff;
    failToRead(path, "not a PNG, JPEG or TIFF file");
}

} // namespace

PictureHeader readPictureHeader(const std::filesystem::path& path)
{
    switch (kindOf(path)) {
    case FileKind::Png:
        return readPngHeader(path); // which checks the size
    case FileKind::Jpeg:
        return readJpegHeader(path);
    case FileKind::Tiff:
        return readTiffHeader(path);
    }
    return {};
}

Picture readPicture(const std::filesystem::path& path)
{
    switch (kindOf(path)) {
    case FileKind::Png:
        return readPng(path);
    case FileKind::Jpeg:
        return readJpeg(path);
    case FileKind::Tiff:
        return readTiff(path);
    }
    return {};
}

void writePicture(const std::filesystem::path& path, const Picture& picture)
{
    writePicture(path, picture, OutputOptions());
}

} // namespace prismend
