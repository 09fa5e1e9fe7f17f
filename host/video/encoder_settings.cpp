/*
 * Picks the encoder, its pixel format and its quality from what FFmpeg's codec tables and option
 * lists say. applyQuality works on a context that is not yet open, because encoders read these
 * settings when they open.
 */
#include "host/video/encoder_settings.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>

namespace prismend::video {

namespace {

bool containerHolds(const AVOutputFormat* container, AVCodecID codec)
{
    // Negative: the container does not say; the muxer decides when the header is written.
    return avformat_query_codec(container, codec, FF_COMPLIANCE_NORMAL) != 0;
}

} // namespace

const AVCodec* chooseEncoder(const AVOutputFormat* container, AVCodecID input)
{
    if (const AVCodec* same = avcodec_find_encoder(input); same && containerHolds(container, input))
        return same;
    if (container->video_codec == AV_CODEC_ID_NONE)
        return nullptr;
    return avcodec_find_encoder(container->video_codec);
}

AVPixelFormat choosePixelFormat(const AVCodec* encoder, AVPixelFormat decoded)
{
    // An encoder without a list gets the decoded format, and opening it decides.
    if (!encoder->pix_fmts)
        return decoded;
    for (const AVPixelFormat* format = encoder->pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == decoded)
            return decoded;
    return avcodec_find_best_pix_fmt_of_list(encoder->pix_fmts, decoded, 0, nullptr);
}

void applyQuality(AVCodecContext& encoder, std::optional<int> quality, int64_t inputBitRate)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(encoder.codec_id);
    // Codecs with both properties, such as H.264, have a lossy mode and go on.
    if (descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS) && !(descriptor->props & AV_CODEC_PROP_LOSSY))
        return;
    const AVOption* rateFactor =
        encoder.priv_data ? av_opt_find(encoder.priv_data, "crf", nullptr, 0, AV_OPT_SEARCH_CHILDREN) : nullptr;
    if (rateFactor) {
        // x264 and x265 rate factors run from 0 (lossless) to 51, VP9's and AV1's to 63.
        const bool mpeg = encoder.codec_id == AV_CODEC_ID_H264 || encoder.codec_id == AV_CODEC_ID_HEVC;
        // Quality 80 gives 51 * 20 / 100 = 10.2, so 10, for H.264 and 63 * 20 / 100 = 12.6, so 13,
        // for VP9.
        if (quality)
            av_opt_set_double(encoder.priv_data, "crf", std::round((mpeg ? 51 : 63) * (100 - *quality) / 100.0),
                              AV_OPT_SEARCH_CHILDREN);
        return;
    }
    if (quality) {
        // MPEG quantisers run from 1 (best) to 31.
        const int quantiser = 1 + (100 - *quality) * 30 / 99;
        encoder.flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is in lambda units, not quantiser steps.
        encoder.global_quality = quantiser * FF_QP2LAMBDA;
    } else if (inputBitRate > 0) {
        encoder.bit_rate = inputBitRate;
    }
}

} // namespace prismend::video
