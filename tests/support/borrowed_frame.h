// A host frame over memory that another frame owns: source and destination in the
// same or in overlapping memory, as a host may hand them.
#pragma once

#include "contract/host_types.h"

class BorrowedFrame final : public Tarnix::FrameBuffer {
public:
    BorrowedFrame(const Tarnix::FrameFormat& format, uint8_t* pixels) : format_(format), pixels_(pixels) {}
    void* scalarDeletingDestructor(unsigned int) override { return this; }
    const Tarnix::FrameFormat* format() override { return &format_; }
    uint8_t* pixels() override { return pixels_; }

private:
    Tarnix::FrameFormat format_;
    uint8_t* pixels_;
};
