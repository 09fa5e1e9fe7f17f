// One frame through a filter object as the video-capture host runs it: the input type
// is checked, the output type negotiated, the frame transformed.
#pragma once

#include "contract/frame_filter.h"
#include "contract/host_types.h"
#include "host/session/frame.h"

#include <string>
#include <vector>

namespace prismend {

// `label` names the filter in messages. A type the filter refuses is a UsageError,
// any other failure of the filter a ModuleError.
Frame transformFrame(Tarnix::IFrameFilter* filter, const std::string& label, Frame source);

// The input and output types of frames of one format and size, negotiated as
// transformFrame does before it transforms. `sourceBytes` 0: the packed size.
struct FrameTypes {
    Tarnix::FrameFormat input;
    Tarnix::FrameFormat output;
};
FrameTypes negotiateFrameTypes(Tarnix::IFrameFilter* filter, const std::string& label, PixelFormat format,
                               int32_t width, int32_t height, uint64_t sourceBytes = 0);

// Frames that the host holds, of the types negotiateFrameTypes gave; a failure is a
// ModuleError naming the filter's answer.
void transformFrameBuffers(Tarnix::IFrameFilter* filter, const std::string& label, Tarnix::FrameBuffer& source,
                           Tarnix::FrameBuffer& destination);

// `source`, a frame of the input type, into `destination`, one of the output type, both
// holding at least their types' buffer sizes: as transformFrame, without negotiating
// or allocating. Bytes a kernel leaves alone (the fourth byte of RGB32) keep the source's value.
void transformNegotiated(Tarnix::IFrameFilter* filter, const std::string& label, const FrameTypes& types,
                         Frame& source, Frame& destination);

// A frame object over pixel memory that the host holds.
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

// The formats the filter offers as input, in its order; subtypes of no PixelFormat are
// left out.
std::vector<PixelFormat> inputFormats(Tarnix::IFrameFilter* filter, const std::string& label);

} // namespace prismend
