#include "host/video/clip_filter.h"

#include <algorithm>

namespace prismend::video {

const Frame& ClipFilter::transform(const AVFrame& decoded)
{
    const PixelFormat format = moduleFormatFor(AVPixelFormat(decoded.format));
    if (source.pixels.empty() || format != source.format || decoded.width != source.width ||
        decoded.height != source.height) {
        types = session.negotiate(format, decoded.width, decoded.height);
        source = makeFrame(format, decoded.width, decoded.height);
        result = makeFrame(*formatOfSubtype(types.output.subtype), types.output.width, types.output.height);
        result.pixels.resize(std::max(result.pixels.size(), size_t(types.output.bufferSize)));
    }
    converter.toFrame(decoded, source);
    session.transform(types, source, result);
    return result;
}

} // namespace prismend::video
