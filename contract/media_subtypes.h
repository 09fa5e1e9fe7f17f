// The media subtypes of frames, as the host names them.
#pragma once

#include "platform/platform.h"

namespace media {

// {e436eb7X-524f-11ce-9f53-0020af0ba770}
constexpr GUID directShowRgb(uint32_t first)
{
    return GUID{first, 0x524f, 0x11ce, {0x9f, 0x53, 0x00, 0x20, 0xaf, 0x0b, 0xa7, 0x70}};
}
// {XXXXXXXX-0000-0010-8000-00AA00389B71}, the four characters little-endian.
constexpr GUID fourCC(uint32_t code)
{
    return GUID{code, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
}

// Only the first field tells the five RGB subtypes apart, and its values do not follow the order
// of declaration: RGB555 ends in 7b, RGB565 in 7c.
inline constexpr GUID RGB32 = directShowRgb(0xe436eb7e);
inline constexpr GUID RGB24 = directShowRgb(0xe436eb7d);
inline constexpr GUID RGB555 = directShowRgb(0xe436eb7b);
inline constexpr GUID RGB565 = directShowRgb(0xe436eb7c);
inline constexpr GUID RGB8 = directShowRgb(0xe436eb7a);
// Read from the low byte up, 0x59565955 is 55 59 56 59, the characters U, Y, V, Y.
inline constexpr GUID UYVY = fourCC(0x59565955);
inline constexpr GUID Y800 = fourCC(0x30303859);
// Codes shorter than four characters are filled up with spaces (0x20) at the high end.
inline constexpr GUID Y8 = fourCC(0x20203859);
inline constexpr GUID YGB1 = fourCC(0x31424759);
inline constexpr GUID YGB0 = fourCC(0x30424759);
inline constexpr GUID BY8 = fourCC(0x20385942);
inline constexpr GUID Y16 = fourCC(0x20363159);
inline constexpr GUID RGB6 = fourCC(0x36424752);
inline constexpr GUID Null = GUID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

} // namespace media
