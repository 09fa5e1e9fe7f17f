/*
 * Maps subtype GUIDs to classes, classes to format codes, and both subtypes and codes to byte
 * sizes. The fallbacks differ: an unlisted subtype becomes SC_OTHER, but its format code is still
 * FORMAT_RGB32, so callers must check the class before relying on the code.
 */
#include "framework/media_formats.h"

#include <iterator>

namespace {

struct SubtypeEntry {
    GUID subtype;
    SubtypeClass subtypeClass;
};

constexpr SubtypeEntry subtypes[] = {
    {media::RGB32, SC_RGB32}, {media::RGB24, SC_RGB24}, {media::RGB555, SC_RGB555}, {media::RGB565, SC_RGB565},
    {media::RGB8, SC_RGB8},   {media::UYVY, SC_UYVY},   {media::Y800, SC_Y800},     {media::Y8, SC_Y800},
    {media::YGB1, SC_YGB1},   {media::YGB0, SC_YGB0},   {media::BY8, SC_BY8},       {media::Y16, SC_Y16},
    {media::RGB6, SC_RGB6},
};

} // namespace

SubtypeClass subtypeClass(const Tarnix::FrameFormat& format)
{
    for (const SubtypeEntry& entry : subtypes)
        if (entry.subtype == format.subtype)
            return entry.subtypeClass;
    return SC_OTHER;
}

uint32_t formatCodeOf(SubtypeClass subtypeClass)
{
    switch (subtypeClass) {
    case SC_Y800:
        return FORMAT_Y800;
    case SC_Y16:
        return FORMAT_Y16;
    case SC_RGB24:
        return FORMAT_RGB24;
    default:
        return FORMAT_RGB32;
    }
}

int64_t lineStride(int32_t width, const GUID& subtype)
{
    const size_t bytesPerPixel = Tarnix::getBitsPerPixel(subtype) / 8;
    // With this bound the product with any int32 width stays within 2^62 in magnitude. A negative
    // width gives a negative stride, which callers refuse along with -1.
    if (bytesPerPixel > size_t(INT32_MAX))
        return -1;
    return int64_t(bytesPerPixel) * width;
}

int32_t bytesPerPixelOf(uint32_t formatCode)
{
    switch (formatCode) {
    case FORMAT_Y800:
        return 1;
    case FORMAT_Y16:
        return 2;
    case FORMAT_RGB24:
        return 3;
    default:
        return 4;
    }
}
