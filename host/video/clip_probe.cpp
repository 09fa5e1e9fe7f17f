#include "host/video/clip_probe.h"

#include "host/video/av_support.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace prismend::video {

namespace {

// Enough of the start of a file for libavformat to tell its container.
constexpr size_t probeBytes = 1 << 16;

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
    std::vector<unsigned char> start(probeBytes + AVPROBE_PADDING_SIZE, 0);
    const size_t read = std::fread(start.data(), 1, probeBytes, file);
    std::fclose(file);
    if (read == 0)
        return false;

    // The contents alone: an empty name keeps the extension out of the probe.
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = start.data();
    probe.buf_size = int(read);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    return format && score > AVPROBE_SCORE_RETRY && !isStillPicture(format);
}

} // namespace prismend::video
