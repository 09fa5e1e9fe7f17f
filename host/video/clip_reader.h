// A clip opened for reading: its container, its video stream and that stream's decoder
// (on the codec's own threads). Packets come in file order; the video stream's are
// decoded here, the others are the caller's to copy.
#pragma once

#include "host/video/av_support.h"

#include <filesystem>
#include <functional>
#include <string>

namespace prismend::video {

class ClipReader {
public:
    // UsageError "cannot read NAME: ..." when the file is no clip prismend reads: no
    // video stream, or a codec the libraries cannot decode.
    explicit ClipReader(const std::filesystem::path& path);

    AVFormatContext* container() const { return container_.get(); }
    const AVStream* videoStream() const { return container_->streams[video]; }
    const AVCodecContext* decoder() const { return decoder_.get(); }
    // The number of frames, from the container or its duration; 0 when unknown.
    int64_t expectedFrames() const;

    // Reads packets until the end: frames of the video stream go to `onFrame` in
    // presentation order, every other packet to `onPacket`. A damaged packet or frame
    // is a UsageError naming the frame.
    void run(const std::function<void(AVFrame&)>& onFrame, const std::function<void(AVPacket&)>& onPacket);

private:
    void decode(const AVPacket* packet, const std::function<void(AVFrame&)>& onFrame);
    [[noreturn]] void damaged(const std::string& reason) const;

    std::string name;
    InputFormat container_;
    int video = -1;
    CodecContext decoder_;
    int64_t framesDecoded = 0;
};

} // namespace prismend::video
