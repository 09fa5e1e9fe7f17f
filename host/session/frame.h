// A frame as a host hands it to a filter: the pixels in one of the four formats the
// filters take, lines top-down and without gaps, in the frame's byte layout (Y16
// little-endian, RGB24 as B G R, RGB32 as B G R A).
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prismend {

enum class PixelFormat { Y800, Y16, RGB24, RGB32 };

struct Frame {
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

// Its pixels zeroed.
Frame makeFrame(PixelFormat format, int32_t width, int32_t height);

} // namespace prismend
