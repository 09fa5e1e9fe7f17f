/*
 * Tells a picture's kind from its first four bytes and hands the path to the reader of that
 * format. kindOf closes the file again and passes on only the kind, so the path has to give the
 * same bytes when it is opened anew.
 */
#include "host/pictures/picture_files.h"

#include "host/pictures/picture_rules.h"
#include "host/pictures/posix/jpeg_io.h"
#include "host/pictures/posix/png_io.h"
#include "host/pictures/posix/tiff_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace prismend {

namespace {

PictureKind kindOf(const std::filesystem::path& path)
{
    // Before the open, as opening a FIFO would wait for a writer.
    refuseUnreadableKinds(path);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        failToRead(path, std::strerror(errno));
    // On Linux fopen opens a folder for reading too, and only the read fails.
    refuseFolder(path);
    unsigned char start[4] = {};
    const size_t got = std::fread(start, 1, sizeof start, file.get());
    return pictureKindOf(path, start, got);
}

} // namespace

PictureHeader readPictureHeader(const std::filesystem::path& path)
{
    switch (kindOf(path)) {
    case PictureKind::Png:
        return readPngHeader(path); // which checks the size
    case PictureKind::Jpeg:
        return readJpegHeader(path);
    case PictureKind::Tiff:
        return readTiffHeader(path);
    }
    return {};
}

Picture readPicture(const std::filesystem::path& path)
{
    switch (kindOf(path)) {
    case PictureKind::Png:
        return readPng(path);
    case PictureKind::Jpeg:
        return readJpeg(path);
    case PictureKind::Tiff:
        return readTiff(path);
    }
    return {};
}

} // namespace prismend
