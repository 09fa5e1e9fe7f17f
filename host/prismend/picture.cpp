/*
 * Describes the pixel formats in one table and sizes picture memory from it. Lookups by format
 * index the table, while those by subtype or name search it and return nullopt when nothing
 * matches. Line and buffer sizes are computed in size_t.
 */
#include "host/prismend/picture.h"

#include "contract/media_subtypes.h"
#include "host/prismend/text.h"

#include <algorithm>

namespace prismend {

namespace {

struct FormatEntry {
    PixelFormat format;
    const GUID* subtype;
    size_t bytes;
    const char* name;
};

// The order must be that of PixelFormat, since entryOf uses the enum's value as the index.
const FormatEntry formats[] = {
    {PixelFormat::Y800, &media::Y800, 1, "Y800"},
    {PixelFormat::Y16, &media::Y16, 2, "Y16"},
    {PixelFormat::RGB24, &media::RGB24, 3, "RGB24"},
    {PixelFormat::RGB32, &media::RGB32, 4, "RGB32"},
};

const FormatEntry& entryOf(PixelFormat format) { return formats[static_cast<int>(format)]; }

} // namespace

size_t Picture::lineBytes() const { return bytesPerPixel(format) * size_t(width); }

const GUID& subtypeOf(PixelFormat format) { return *entryOf(format).subtype; }

std::optional<PixelFormat> formatOfSubtype(const GUID& subtype)
{
    for (const FormatEntry& entry : formats)
        if (*entry.subtype == subtype)
            return entry.format;
    return std::nullopt;
}

size_t bytesPerPixel(PixelFormat format) { return entryOf(format).bytes; }

const char* formatName(PixelFormat format) { return entryOf(format).name; }

std::optional<PixelFormat> parseFormatName(std::string_view name)
{
    for (const FormatEntry& entry : formats)
        if (equalsIgnoringAsciiCase(name, entry.name))
            return entry.format;
    return std::nullopt;
}

Picture makePicture(PixelFormat format, int32_t width, int32_t height)
{
    Picture picture{format, width, height, {}};
    picture.pixels.resize(picture.lineBytes() * size_t(height));
    return picture;
}

// The pixels stay empty until growTo adds rows.
Picture reservePicture(PixelFormat format, int32_t width, int32_t height)
{
    Picture picture{format, width, height, {}};
    picture.pixels.reserve(picture.lineBytes() * size_t(height));
    return picture;
}

// Never shrinks. With 12-byte lines, going from 2 rows to 5 grows 24 bytes to 60 and returns the
// address of byte 24.
uint8_t* growTo(Picture& picture, size_t rows)
{
    const size_t start = picture.pixels.size();
    picture.pixels.resize(std::max(start, rows * picture.lineBytes())); // within the reserve: no move
    return picture.pixels.data() + start;
}

} // namespace prismend
