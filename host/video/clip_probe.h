// Whether a file is a clip, from its contents: a container or stream that libavformat
// reads, other than the single pictures that FFmpeg also knows (PNG, JPEG, TIFF, ...),
// which stay with the picture path.
#pragma once

#include <filesystem>

namespace prismend::video {

// False for a file that cannot be opened: the picture path reports it.
bool isClip(const std::filesystem::path& path);

} // namespace prismend::video
