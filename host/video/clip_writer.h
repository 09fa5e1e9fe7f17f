// A clip written: the video stream encoded from filtered frames, every other stream of
// the input copied packet for packet, into the container that the target's name gives,
// through the bytes of an OutputFile (temporary until committed).
#pragma once

#include "host/files/output_file.h"
#include "host/video/av_support.h"

#include <optional>
#include <string>
#include <vector>

namespace prismend::video {

class ClipReader;

// The container for a target's name; UsageError when the name gives none.
const AVOutputFormat* containerFor(const std::filesystem::path& target);

class ClipWriter {
public:
    // Sets up the streams and writes the header. UsageError when the container cannot
    // hold a stream or the encoder refuses the video's properties.
    ClipWriter(OutputFile& file, const ClipReader& input, std::optional<int> quality);
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;
    ~ClipWriter();

    // A picture for the encoder with the timing and properties of `decoded`, its buffers
    // allocated for the filtered pixels. It may run on another thread than encode, copy
    // and finish: of the encoder it reads only what it was opened with.
    AvFrame picture(const AVFrame& decoded);
    // A picture that `picture` made.
    void encode(const AVFrame& picture);
    // A packet of another stream, as it is.
    void copy(AVPacket& packet);
    // Flushes the encoder and writes the trailer; the file is then complete.
    void finish();

private:
    void openEncoder(const AVCodec* codec, const ClipReader& input, std::optional<int> quality);
    void send(const AVFrame* picture);
    [[noreturn]] void fail(const std::string& reason) const;

    std::string name;
    AVFormatContext* container = nullptr;
    CodecContext encoder;
    AVStream* videoOut = nullptr;
    AVRational inputVideoTimeBase{};
    std::vector<int> streamMap; // input stream index to output index, -1 for none
    std::vector<AVRational> inputTimeBases;
    AvPacket packet;
};

} // namespace prismend::video
