/*
 * Converts decoded pictures to Frames and back with libswscale. Pixels pass through an
 * intermediate AVFrame, padded, because FFmpeg aligns its lines while a Frame's lines follow each
 * other at lineBytes. Both that picture and the scaling context are kept between calls and rebuilt
 * when size, format or colour changes, so one converter must not be used by two threads at once.
 */
#include "host/video/frame_conversion.h"

#include "host/session/errors.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <new>
#include <thread>

namespace prismend::video {

namespace {

bool isRgb(int format) { return av_pix_fmt_desc_get(AVPixelFormat(format))->flags & AV_PIX_FMT_FLAG_RGB; }

// One component apart from alpha: GRAY8 and YA8 both count. A palette is left out because its
// samples are indexes, not brightness.
bool isGrey(int format)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(AVPixelFormat(format));
    const bool alpha = descriptor->flags & AV_PIX_FMT_FLAG_ALPHA;
    return descriptor->nb_components - (alpha ? 1 : 0) == 1 && !(descriptor->flags & AV_PIX_FMT_FLAG_PAL);
}

} // namespace

PixelFormat moduleFormatFor(AVPixelFormat decoded)
{
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(decoded);
    // Asked before alpha, so YA8 becomes Y800 and loses its alpha. Grey of 10 bits goes to Y16,
    // but colour of 10 bits comes down to 8 a channel.
    if (isGrey(decoded))
        return descriptor->comp[0].depth > 8 ? PixelFormat::Y16 : PixelFormat::Y800;
    return descriptor->flags & AV_PIX_FMT_FLAG_ALPHA ? PixelFormat::RGB32 : PixelFormat::RGB24;
}

AVPixelFormat pixelFormatOf(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Y800: return AV_PIX_FMT_GRAY8;
    case PixelFormat::Y16: return AV_PIX_FMT_GRAY16LE;
    // The module's RGB formats have blue first in memory, hence FFmpeg's BGR names.
    case PixelFormat::RGB24: return AV_PIX_FMT_BGR24;
    case PixelFormat::RGB32: return AV_PIX_FMT_BGRA;
    }
    return AV_PIX_FMT_NONE;
}

SwsContext* FrameConverter::scalerFor(const AVFrame& from, const AVFrame& to)
{
    // Everything the context depends on. Each colour pair is packed into one number, with a factor
    // larger than the enum's values so that pairs cannot collide: BT.709 (1) to unspecified (2) is
    // 1 * 256 + 2 = 258. Only the latest key is kept, so a converter that alternates directions
    // rebuilds its context.
    const int wanted[6] = {from.width, from.height, from.format, to.format,
                           int(from.colorspace) * 256 + int(to.colorspace), int(from.color_range) * 8 + int(to.color_range)};
    if (scaler && std::equal(std::begin(wanted), std::end(wanted), std::begin(key)))
        return scaler.get();
    scaler.reset(sws_alloc_context());
    if (!scaler)
        throw std::bad_alloc();
    SwsContext* context = scaler.get();
    av_opt_set_int(context, "srcw", from.width, 0);
    av_opt_set_int(context, "srch", from.height, 0);
    av_opt_set_int(context, "src_format", from.format, 0);
    av_opt_set_int(context, "dstw", to.width, 0);
    av_opt_set_int(context, "dsth", to.height, 0);
    av_opt_set_int(context, "dst_format", to.format, 0);
    av_opt_set_int(context, "sws_flags", SWS_BICUBIC, 0);
    // A few slices: enough that a clip's filter stage (both conversions and the filter)
    // keeps ahead of the encoder at 4K, where slices over every core, beside the codecs'
    // threads and the module's workers, cost much more processor time than they save.
    av_opt_set_int(context, "threads", int(std::min(4u, std::max(1u, std::thread::hardware_concurrency()))), 0);
    if (const int error = sws_init_context(context, nullptr, nullptr); error < 0) {
        // With no scaler the next call cannot match the old key and starts afresh.
        scaler.reset();
        throw UsageError("cannot convert video frames: " + errorText(error));
    }
    // The YUV side's matrix and range, whichever side that is; RGB and grey are full range.
    const AVColorSpace space = isRgb(from.format) ? to.colorspace : from.colorspace;
    // AVColorSpace and the SWS_CS constants share their numbers, so the value passes straight
    // through; unspecified takes swscale's default, BT.601.
    const int* coefficients = sws_getCoefficients(space == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(space));
    // Grey samples are the frame's bytes as they are, in whatever range the clip has.
    const auto fullRange = [](const AVFrame& side) {
        return isRgb(side.format) || isGrey(side.format) || side.color_range == AVCOL_RANGE_JPEG;
    };
    // Brightness 0, then contrast and saturation of 1.0 in 16.16 fixed point, so only matrix and
    // range alter the values.
    sws_setColorspaceDetails(context, coefficients, fullRange(from), coefficients, fullRange(to), 0, 1 << 16, 1 << 16);
    // Stored last, once the context is complete.
    std::copy(std::begin(wanted), std::end(wanted), std::begin(key));
    return context;
}

// The returned picture is shared by both directions and overwritten by the next conversion of the
// same size and format.
AVFrame& FrameConverter::paddedFor(const Frame& frame)
{
    const AVPixelFormat format = pixelFormatOf(frame.format);
    if (padded && padded->format == format && padded->width == frame.width && padded->height == frame.height)
        return *padded;
    padded = allocateFrame();
    padded->format = format;
    padded->width = frame.width;
    padded->height = frame.height;
    if (av_frame_get_buffer(padded.get(), 0) < 0) {
        // A picture without buffers must not stay, or the next call would match it by size and
        // format.
        padded.reset();
        throw std::bad_alloc();
    }
    padded->color_range = AVCOL_RANGE_JPEG;
    return *padded;
}

Frame FrameConverter::toFrame(const AVFrame& picture, PixelFormat format)
{
    Frame frame = makeFrame(format, picture.width, picture.height);
    toFrame(picture, frame);
    return frame;
}

void FrameConverter::toFrame(const AVFrame& picture, Frame& frame)
{
    AVFrame& target = paddedFor(frame);
    // fromFrame may have left a clip's colour space in the kept picture; without this reset it
    // would reach the key.
    target.colorspace = AVCOL_SPC_UNSPECIFIED;
    if (const int error = sws_scale_frame(scalerFor(picture, target), &target, &picture); error < 0)
        throw UsageError("cannot convert a video frame: " + errorText(error));
    const int lineBytes = int(frame.lineBytes());
    // Line by line, since the strides differ: with 300 bytes a line FFmpeg may step 320.
    av_image_copy_plane(frame.pixels.data(), lineBytes, target.data[0], target.linesize[0], lineBytes, frame.height);
}

void FrameConverter::fromFrame(const Frame& frame, AVFrame& picture)
{
    AVFrame& source = paddedFor(frame);
    // For a grey source scalerFor takes the matrix from the source side, so that side carries the
    // target's colour space.
    source.colorspace = picture.colorspace;
    const int lineBytes = int(frame.lineBytes());
    av_image_copy_plane(source.data[0], source.linesize[0], frame.pixels.data(), lineBytes, lineBytes, frame.height);
    // The caller must have set the picture's size, format and colour properties, as they decide
    // the conversion.
    if (const int error = sws_scale_frame(scalerFor(source, picture), &picture, &source); error < 0)
        throw UsageError("cannot convert a video frame: " + errorText(error));
}

} // namespace prismend::video
