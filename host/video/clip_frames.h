// Frames spread through a clip, as pictures (for calibration from a filmed board).
#pragma once

#include "host/session/frame.h"

#include <filesystem>
#include <string>
#include <vector>

namespace prismend::video {

struct ClipFrame {
    int64_t number; // from 1
    Frame frame;
};

// `count` frames at even steps through the clip, each in the middle of its step, in the
// module's formats; fewer when the clip has fewer. UsageError as for any clip read.
std::vector<ClipFrame> framesOfClip(const std::filesystem::path& path, int64_t count);

} // namespace prismend::video
