// One frame through a filter object as the video-capture host runs it: the input type
// is checked, the output type negotiated, the frame transformed.
#pragma once

#include "contract/frame_filter.h"
#include "host/session/frame.h"

#include <string>

namespace prismend {

// `label` names the filter in messages. A type the filter refuses is a UsageError,
// any other failure of the filter a ModuleError.
Frame transformFrame(Tarnix::IFrameFilter* filter, const std::string& label, Frame source);

} // namespace prismend
