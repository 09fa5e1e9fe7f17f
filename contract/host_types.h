// What passes between the module and the host's run-time library.
#pragma once

#include "platform/platform.h"

namespace Tarnix {

// A frame type; GUID_NULL and zeros stand for any.
struct FrameFormat {
    GUID subtype;
    int32_t width;
    int32_t height;
    uint64_t bufferSize;
};
static_assert(sizeof(FrameFormat) == 32);
static_assert(offsetof(FrameFormat, width) == 16);
static_assert(offsetof(FrameFormat, height) == 20);
static_assert(offsetof(FrameFormat, bufferSize) == 24);

// The host's object of one frame. Slot 0 is never called by the module.
struct FrameBuffer {
    virtual void* scalarDeletingDestructor(unsigned int flags) = 0;
    virtual const FrameFormat* format() = 0;
    virtual uint8_t* pixels() = 0;
};

// Exported by the host library (as ?getBitsPerPixel@Tarnix@@YA_KAEBU_GUID@@@Z).
size_t getBitsPerPixel(const GUID& subtype);

} // namespace Tarnix
