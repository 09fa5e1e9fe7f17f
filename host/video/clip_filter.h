// The filter stage of a clip: each decoded picture through the filter into a picture for
// the encoder, the types negotiated once for a run of pictures of one format and size and
// the frames' memory kept from picture to picture. A filter that resamples planes runs a
// planar YUV picture plane by plane as grey frames when the encoder takes the decoder's
// format, with neither conversion; any other picture becomes a module frame (RGB or grey)
// and is converted back.
#pragma once

#include "host/session/filter_session.h"
#include "host/video/clip_batch.h"
#include "host/video/frame_conversion.h"
#include "host/video/plane_filter.h"

#include <memory>
#include <optional>

namespace prismend::video {

class ClipFilter {
public:
    explicit ClipFilter(const ClipFilterObjects& objects) : objects(objects) {}

    // `decoded` through the filter into `picture`, which has its buffers, the encoder's
    // pixel format and the same size.
    void transform(const AVFrame& decoded, AVFrame& picture);

private:
    bool runsOnPlanes(const AVFrame& decoded, const AVFrame& picture) const;
    void transformPlanes(const AVFrame& decoded, AVFrame& picture);

    const ClipFilterObjects& objects;
    FrameConverter toModule, fromModule;
    Frame source, result;
    FrameTypes types{};
    std::unique_ptr<FilterSession> chromaSession; // when chroma planes are smaller than luma
    std::optional<PlaneFilter> luma, chroma;
};

} // namespace prismend::video
