#include "host/video/clip_probe.h"

#include "host/video/av_support.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace prismend::video {

namespace {

// Enough of the start of a file for libavformat to tell its container.
constexpr size_t firstProbeBytes = 1 << 11, probeBytes = 1 << 16;

bool isStillPicture(const AVInputFormat* format)
{
    const std::string_view name = format->name;
    return name == "image2" || name.ends_with("_pipe");
}

} // namespace

bool isClip(const std::filesystem::path& path)
{
    // Streams are read once, as pictures (picture_inputs.h): probing would take their bytes.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    // As libavformat opens a file: a small start first, doubled until a format is sure,
    // so that a picture is told after a few kilobytes rather than the whole window.
    std::vector<unsigned char> start(probeBytes + AVPROBE_PADDING_SIZE, 0);
    size_t read = 0;
    const AVInputFormat* format = nullptr;
    int score = 0;
    for (size_t window = firstProbeBytes; window <= probeBytes; window *= 2) {
        read += std::fread(start.data() + read, 1, window - read, file);
        if (read == 0)
            break;
        // The contents alone: an empty name keeps the extension out of the probe.
        AVProbeData probe{};
        probe.filename = "";
        probe.buf = start.data();
        probe.buf_size = int(read);
        format = av_probe_input_format3(&probe, 1, &score);
        if ((format && score > AVPROBE_SCORE_RETRY) || read < window)
            break;
    }
    std::fclose(file);
    return format && score > AVPROBE_SCORE_RETRY && !isStillPicture(format);
}

} // namespace prismend::video
