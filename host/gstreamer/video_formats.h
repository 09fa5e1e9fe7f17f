// GStreamer's raw video formats as the module's pixel formats: GRAY8 is Y800,
// GRAY16_LE Y16, BGR RGB24, BGRx and BGRA RGB32 (the frames hold B, G, R as the
// module's do).
#pragma once

#include "host/session/frame.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <optional>
#include <vector>

namespace prismend::gst {

std::optional<PixelFormat> pixelFormatOf(GstVideoFormat format);

// Raw video caps of the GStreamer formats of `formats`, of any size and frame rate.
GstCaps* capsOf(const std::vector<PixelFormat>& formats);

} // namespace prismend::gst
