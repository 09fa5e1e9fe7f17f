// The boundary between the tool and its clips: everything that needs FFmpeg's libraries
// is built as a library of its own, which the tool loads only when an input may be a
// clip, so that a run on pictures never maps FFmpeg. The library takes the rest of the
// tool (the module session, output files, notices, temporaries) from the program that
// loads it, which exports them, so that each of those stays single.
#pragma once

#include "host/video/clip_batch.h"
#include "host/video/clip_frames.h"

#include <filesystem>
#include <string>
#include <vector>

namespace prismend::video {

// What the tool calls of the library, each as clip_batch.h, clip_frames.h and
// clip_probe.h describe it.
struct ClipFunctions {
    bool (*isClip)(const std::filesystem::path& path);
    ClipBatch (*takeClips)(std::vector<std::string>& inputs, std::vector<std::filesystem::path>& targets,
                           const std::string& output, const ClipOptions& options);
    void (*runClips)(const ClipBatch& batch, const ClipFilterObjects& objects);
    std::vector<ClipFrame> (*framesOfClip)(const std::filesystem::path& path, int64_t count);
};

} // namespace prismend::video

// The library's one export.
extern "C" const prismend::video::ClipFunctions* prismendClipFunctions();
