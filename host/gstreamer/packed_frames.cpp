#include "host/gstreamer/packed_frames.h"

#include <cstring>

namespace prismend::gst {

namespace {

uint8_t* lineOf(GstVideoFrame& frame, int y)
{
    return static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)) +
        ptrdiff_t(y) * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
}

} // namespace

bool isPacked(const GstVideoFrame& frame, size_t lineBytes)
{
    return GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0) == gint(lineBytes) || GST_VIDEO_FRAME_HEIGHT(&frame) <= 1;
}

uint8_t* PackedCopy::pixelsOf(GstVideoFrame& frame, size_t lineBytes, bool read)
{
    inUse = !isPacked(frame, lineBytes);
    if (!inUse)
        return static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    const size_t bytes = lineBytes * size_t(height);
    if (pixels.size() != bytes)
        pixels.resize(bytes);
    if (read)
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.data() + size_t(y) * lineBytes, lineOf(frame, y), lineBytes);
    return pixels.data();
}

void PackedCopy::writeBack(GstVideoFrame& frame, size_t lineBytes) const
{
    if (!inUse)
        return;
    const int height = GST_VIDEO_FRAME_HEIGHT(&frame);
    for (int y = 0; y < height; ++y)
        std::memcpy(lineOf(frame, y), pixels.data() + size_t(y) * lineBytes, lineBytes);
}

} // namespace prismend::gst
