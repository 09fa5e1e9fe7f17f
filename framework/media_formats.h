// Media subtypes: their classes and format codes, and the line pitch.
#pragma once

#include "contract/host_types.h"
#include "contract/media_subtypes.h"
#include "framework/image_view.h"

enum SubtypeClass : int32_t {
    SC_OTHER = 0,
    SC_RGB32 = 1,
    SC_RGB24 = 2,
    SC_RGB555 = 3,
    SC_RGB565 = 4,
    SC_RGB8 = 5,
    SC_UYVY = 6,
    SC_Y800 = 7, // Y800 and Y8
    SC_YGB1 = 8,
    SC_YGB0 = 9,
    SC_BY8 = 10,
    SC_Y16 = 11,
    SC_RGB6 = 12,
};

SubtypeClass subtypeClass(const Tarnix::FrameFormat& format);
uint32_t formatCodeOf(SubtypeClass subtypeClass);

// Bytes per line: (bits per pixel / 8) x width, lines not padded. Formed in 64 bits
// so that no width overflows it; callers refuse what does not fit an int32 pitch.
int64_t lineStride(int32_t width, const GUID& subtype);

// Bytes per pixel that a kernel of this format code reads and writes.
int32_t bytesPerPixelOf(uint32_t formatCode);
