// The planes of one size of a clip's YUV pictures through one filter object, each as a
// grey (Y800) frame: the types negotiated once, a plane lent to the filter where its lines
// have no gaps and copied where they have, and the pixels that the filter reaches from no
// source position (which it makes 0) painted with the plane's black.
#pragma once

#include "host/session/filter_session.h"
#include "host/video/av_support.h"

#include <cstdint>
#include <vector>

namespace prismend::video {

class PlaneFilter {
public:
    // Planes of width x height. The filter's parameters must stay as they are while it
    // runs: which pixels it leaves without a source is asked once, here.
    PlaneFilter(FilterSession& session, int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

    // Plane `plane` of `from` into the same plane of `to`, both of this size; `black` is
    // that plane's value of black (16 or 0 for luma, 128 for chroma).
    void transform(const AVFrame& from, AVFrame& to, int plane, uint8_t black);

private:
    struct Run { // pixels of one row
        int32_t row, column, length;
    };

    FilterSession& session;
    int32_t width_, height_;
    FrameTypes types;
    Frame source, result; // for planes whose lines have gaps
    std::vector<Run> unreached;
};

} // namespace prismend::video
