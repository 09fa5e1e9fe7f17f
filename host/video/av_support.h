// What every part of the video path shares over FFmpeg's libraries: owners of their
// objects, and the text of an error code.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <optional>
#include <string>

namespace prismend::video {

struct InputFormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};

using InputFormat = std::unique_ptr<AVFormatContext, InputFormatCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFreer>;
using AvFrame = std::unique_ptr<AVFrame, FrameFreer>;
using AvPacket = std::unique_ptr<AVPacket, PacketFreer>;
using Scaler = std::unique_ptr<SwsContext, ScalerFreer>;

AvFrame allocateFrame();
AvPacket allocatePacket();

// The libraries' own words for an error code.
std::string errorText(int code);

// The libraries print nothing; the first error a decoder reports (such as a slice whose
// checksum fails, which it conceals) is kept for takeDecoderError.
void captureLibraryMessages();
std::optional<std::string> takeDecoderError();

} // namespace prismend::video
