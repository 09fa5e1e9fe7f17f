// The filter stage of a clip: each decoded picture as a module frame, through one filter
// object, the types negotiated once for a run of frames of one format and size. The two
// frames' memory is kept from picture to picture.
#pragma once

#include "host/session/filter_session.h"
#include "host/video/frame_conversion.h"

namespace prismend::video {

class ClipFilter {
public:
    explicit ClipFilter(FilterSession& session) : session(session) {}

    // The filtered frame, valid until the next call.
    const Frame& transform(const AVFrame& decoded);

private:
    FilterSession& session;
    FrameConverter converter;
    Frame source, result;
    FrameTypes types{};
};

} // namespace prismend::video
