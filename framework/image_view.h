// One frame as the kernels see it.
#pragma once

#include <cstdint>

// Four-character codes, first character in the lowest byte.
enum FormatCode : uint32_t {
    FORMAT_Y800 = 0x30303859,  // "Y800"
    FORMAT_Y16 = 0x20363159,   // "Y16 "
    FORMAT_RGB24 = 0x33424752, // "RGB3"
    FORMAT_RGB32 = 0x34424752, // "RGB4"
};

struct ImageView {
    uint32_t formatCode;
    int32_t width;
    int32_t height;
    int32_t pitch;   // bytes from one line to the next; lines have no gaps
    uint8_t* pixels; // first byte of line 0
};
