// A host frame object for tests and the command-line host: owns its pixels.
#pragma once

#include "contract/host_types.h"

#include <vector>

namespace ombrel {

class HostFrameBuffer final : public Tarnix::FrameBuffer {
public:
    HostFrameBuffer(const GUID& subtype, int32_t width, int32_t height, size_t bytes)
            : format_{subtype, width, height, bytes}, pixels_(bytes)
    {}
    // A frame of the subtype's natural size.
    static HostFrameBuffer make(const GUID& subtype, int32_t width, int32_t height)
    {
        const size_t bytes = size_t(Tarnix::getBitsPerPixel(subtype) / 8) * size_t(width) * size_t(height);
        return HostFrameBuffer(subtype, width, height, bytes);
    }

    void* scalarDeletingDestructor(unsigned int) override { return this; }
    const Tarnix::FrameFormat* format() override { return &format_; }
    uint8_t* pixels() override { return withoutMemory_ ? nullptr : pixels_.data(); }

    Tarnix::FrameFormat& mutableFormat() { return format_; }
    std::vector<uint8_t>& bytes() { return pixels_; }
    void dropMemory() { withoutMemory_ = true; }

private:
    Tarnix::FrameFormat format_;
    std::vector<uint8_t> pixels_;
    bool withoutMemory_ = false;
};

} // namespace ombrel
