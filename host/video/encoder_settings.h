// Which encoder a clip is written with, in which pixel format, at which quality.
#pragma once

#include "host/video/av_support.h"

#include <optional>

namespace prismend::video {

// The input's codec when the libraries encode it and the container holds it, else the
// container's own default video codec (H.264 for MP4, MKV and MOV); null when neither.
const AVCodec* chooseEncoder(const AVOutputFormat* container, AVCodecID input);

// The decoded format when the encoder takes it, else the one it takes that loses least.
AVPixelFormat choosePixelFormat(const AVCodec* encoder, AVPixelFormat decoded);

// --quality (1 to 100, 100 the best) on the encoder's own scale: its constant-rate
// factor (x264, x265, VP9, AV1), else a fixed quantiser; lossless codecs ignore it.
// Without it, an encoder with a rate factor keeps its default and any other takes the
// input's bit rate.
void applyQuality(AVCodecContext& encoder, std::optional<int> quality, int64_t inputBitRate);

} // namespace prismend::video
