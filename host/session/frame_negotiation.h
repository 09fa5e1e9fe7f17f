// One picture through a filter object as the host runs a frame: the input type is
// checked, the output type negotiated, the frame transformed.
#pragma once

#include "contract/frame_filter.h"
#include "host/session/frame.h"

#include <string>

namespace prismend {

// `label` names the filter in messages. A type the filter refuses is a UsageError,
// any other failure of the filter a ModuleError.
Picture transformPicture(Tarnix::IFrameFilter* filter, const std::string& label, Picture source);

} // namespace prismend
