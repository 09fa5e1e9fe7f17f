/*
 * Takes a decoded picture through the filter by one of two ways, chosen anew for each picture.
 * Planar 8-bit YUV may go plane by plane, straight into the encoder's picture; other pictures are
 * converted to a module frame, filtered and converted back. What each way sets up is kept from
 * picture to picture, and built again when the size or, for whole frames, the module format
 * changes.
 */
#include "host/video/clip_filter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <algorithm>

namespace prismend::video {

namespace {

// Three planes of 8-bit samples, one component each: Y, U and V.
bool isPlanarYuv8(AVPixelFormat format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    constexpr uint64_t others = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_ALPHA |
                                AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT;
    if (!descriptor || !(descriptor->flags & AV_PIX_FMT_FLAG_PLANAR) || (descriptor->flags & others) ||
        descriptor->nb_components != 3)
        return false;
    // yuv420p passes; nv12 fails, as its U and V share plane 1, and yuv420p10 fails on its depth.
    for (int i = 0; i < 3; ++i) {
        const AVComponentDescriptor& component = descriptor->comp[i];
        if (component.plane != i || component.depth != 8 || component.step != 1 || component.offset != 0 ||
            component.shift != 0)
            return false;
    }
    return true;
}

bool fullRange(const AVFrame& picture)
{
    // The YUVJ formats mean full range by themselves, whatever color_range says.
    switch (AVPixelFormat(picture.format)) {
    case AV_PIX_FMT_YUVJ420P:
    case AV_PIX_FMT_YUVJ422P:
    case AV_PIX_FMT_YUVJ444P:
    case AV_PIX_FMT_YUVJ440P:
    case AV_PIX_FMT_YUVJ411P: return true;
    default: return picture.color_range == AVCOL_RANGE_JPEG;
    }
}

// The filter's frames must be at least 4 x 4 pixels to be resampled as the picture is.
constexpr int minimumPlaneSide = 4;

struct PlaneSize {
    int32_t width, height;
};

PlaneSize chromaSize(const AVFrame& picture)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    // Rounded up, so an odd side keeps its last column or row: 1919 wide at half width gives 960.
    return {AV_CEIL_RSHIFT(picture.width, descriptor->log2_chroma_w),
            AV_CEIL_RSHIFT(picture.height, descriptor->log2_chroma_h)};
}

} // namespace

bool ClipFilter::runsOnPlanes(const AVFrame& decoded, const AVFrame& picture) const
{
    if (!objects.planeByPlane || decoded.format != picture.format || !isPlanarYuv8(AVPixelFormat(decoded.format)))
        return false;
    // Chroma is never larger than luma, so its smaller side decides: 6 x 6 in 4:2:0 has 3 x 3
    // chroma and goes as a whole frame.
    const PlaneSize chroma = chromaSize(decoded);
    return std::min(chroma.width, chroma.height) >= minimumPlaneSide;
}

void ClipFilter::transform(const AVFrame& decoded, AVFrame& picture)
{
    if (runsOnPlanes(decoded, picture)) {
        transformPlanes(decoded, picture);
        return;
    }
    const PixelFormat format = moduleFormatFor(AVPixelFormat(decoded.format));
    if (source.pixels.empty() || format != source.format || decoded.width != source.width ||
        decoded.height != source.height) {
        types = objects.session.negotiate(format, decoded.width, decoded.height);
        source = makeFrame(format, decoded.width, decoded.height);
        result = makeFrame(*formatOfSubtype(types.output.subtype), types.output.width, types.output.height);
        // The negotiated output may ask for more bytes than makeFrame gave; this resize can only
        // enlarge the buffer.
        result.pixels.resize(std::max(result.pixels.size(), size_t(types.output.bufferSize)));
    }
    toModule.toFrame(decoded, source);
    objects.session.transform(types, source, result);
    fromModule.fromFrame(result, picture);
}

void ClipFilter::transformPlanes(const AVFrame& decoded, AVFrame& picture)
{
    if (!luma || luma->width() != decoded.width || luma->height() != decoded.height)
        luma.emplace(objects.session, decoded.width, decoded.height);
    const auto [width, height] = chromaSize(decoded);
    // In 4:4:4 chroma has luma's size and goes through luma's filter, so no second session is
    // opened.
    PlaneFilter* chromaFilter = &*luma;
    if (width != decoded.width || height != decoded.height) {
        if (!chroma || chroma->width() != width || chroma->height() != height) {
            if (!chromaSession)
                chromaSession = objects.another();
            chroma.emplace(*chromaSession, width, height);
        }
        chromaFilter = &*chroma;
    }
    // In 8 bits black luma is 16 in limited range and 0 in full range; neutral chroma is 128 in
    // both.
    luma->transform(decoded, picture, 0, fullRange(decoded) ? 0 : 16);
    chromaFilter->transform(decoded, picture, 1, 128);
    chromaFilter->transform(decoded, picture, 2, 128);
}

} // namespace prismend::video
