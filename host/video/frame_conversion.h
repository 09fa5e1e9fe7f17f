// Decoded pictures as module frames and back. Grey video goes in as Y800 (8 bits) or
// Y16 (deeper), video with alpha as RGB32, all other colour video as RGB24; the
// conversions follow the clip's colour matrix and range, each on a few threads.
#pragma once

#include "host/session/frame.h"
#include "host/video/av_support.h"

namespace prismend::video {

PixelFormat moduleFormatFor(AVPixelFormat decoded);
AVPixelFormat pixelFormatOf(PixelFormat format); // Y800 gray8, Y16 gray16le, RGB24 bgr24, RGB32 bgra

// One conversion, its swscale context made again only when the sizes or formats change.
// swscale works on whole blocks of pixels and may read and write past a line's end and a
// buffer's end, so it converts through a picture of FFmpeg's own, with the padding and
// alignment it needs, and the rows are copied to or from the gapless frame.
class FrameConverter {
public:
    // `picture` in the frame format `format`.
    Frame toFrame(const AVFrame& picture, PixelFormat format);
    // `picture` into `frame`, of the picture's size, in the frame's format.
    void toFrame(const AVFrame& picture, Frame& frame);
    // `frame` into `picture`, whose format, size and colour fields are set and buffers allocated.
    void fromFrame(const Frame& frame, AVFrame& picture);

private:
    SwsContext* scalerFor(const AVFrame& from, const AVFrame& to);
    // The padded picture for `frame`'s format and size, kept while those stay.
    AVFrame& paddedFor(const Frame& frame);

    Scaler scaler;
    AvFrame padded;
    int key[6] = {};
};

} // namespace prismend::video
