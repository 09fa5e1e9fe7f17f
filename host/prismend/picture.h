// A picture as prismend holds it: the pixels of one frame in one of the four formats
// the filters take, lines top-down and without gaps, in the frame's byte layout
// (Y16 little-endian, RGB24 as B G R, RGB32 as B G R A).
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prismend {

enum class PixelFormat { Y800, Y16, RGB24, RGB32 };

struct Picture {
    PixelFormat format = PixelFormat::Y800;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    size_t lineBytes() const;
};

const GUID& subtypeOf(PixelFormat format);
std::optional<PixelFormat> formatOfSubtype(const GUID& subtype);
size_t bytesPerPixel(PixelFormat format);
const char* formatName(PixelFormat format);                        // "Y800", "Y16", "RGB24", "RGB32"
std::optional<PixelFormat> parseFormatName(std::string_view name); // any case

Picture makePicture(PixelFormat format, int32_t width, int32_t height);

// A picture whose pixel memory is reserved, not yet taken: a reader adds the rows as it
// decodes them (growTo), so that a file that ends early costs only the rows it held.
Picture reservePicture(PixelFormat format, int32_t width, int32_t height);
// Makes the first `rows` rows part of the picture (new ones zero); the first new row.
uint8_t* growTo(Picture& picture, size_t rows);

// What a picture file holds, from its header only.
struct PictureHeader {
    PixelFormat format;
    int32_t width;
    int32_t height;
};

} // namespace prismend
