// The module's frames over GStreamer's: the module takes packed lines, GStreamer's may
// be padded. A packed frame goes to the module as it is; a padded one through a packed
// copy of the element's own, whose memory is kept from frame to frame and grows only
// with the frame size.
#pragma once

#include "host/session/frame_negotiation.h"

#include <gst/video/video.h>

#include <cstdint>
#include <vector>

namespace prismend::gst {

// Whether the frame's lines follow each other without a gap.
bool isPacked(const GstVideoFrame& frame, size_t lineBytes);

class PackedCopy {
public:
    // The frame's pixels as packed lines: the frame's own memory when packed, else this
    // copy's, filled from the frame when `read` is set.
    uint8_t* pixelsOf(GstVideoFrame& frame, size_t lineBytes, bool read);
    // Back into the frame when pixelsOf gave this copy's memory.
    void writeBack(GstVideoFrame& frame, size_t lineBytes) const;

private:
    std::vector<uint8_t> pixels;
    bool inUse = false;
};

} // namespace prismend::gst
