// The clips among the inputs of `prismend apply`, told from their contents, taken out of
// the picture list and run through the same filter object, one frame after another.
// The Linux tool reads clips through FFmpeg's libraries; the Windows tool says it does not.
#pragma once

#include "host/session/filter_session.h"

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prismend::video {

struct ClipOptions {
    CLI::App* command = nullptr;
    std::optional<int> quality; // --quality, 1 to 100
    bool quiet = false;         // -q: no progress line
};

// --quality and -q/--quiet on `command`, unless it declares them itself (its own are then read).
void addClipOptions(CLI::App& command, ClipOptions& options);

// The filter objects that a clip runs through: `session` takes every picture, or the
// luma planes of those that run plane by plane (`planeByPlane`: the filter resamples
// planes), whose smaller chroma planes go through a second object that `another` opens
// and sets up as the first.
struct ClipFilterObjects {
    FilterSession& session;
    bool planeByPlane = false;
    std::function<std::unique_ptr<FilterSession>()> another;
};

class ClipBatch {
public:
    struct Clip {
        std::filesystem::path input;
        std::filesystem::path target;
    };

    // Each clip written under a temporary name and put in place when complete.
    void run(const ClipFilterObjects& objects) const;

private:
    friend ClipBatch takeClips(std::vector<std::string>& inputs, std::vector<std::filesystem::path>& targets,
                               const std::string& output, const ClipOptions& options);

    std::vector<Clip> clips;
    std::vector<std::string> allInputs;
    std::string output;
    std::optional<int> quality;
    bool quiet = false;
};

// Removes the clips from `inputs` and their targets from `targets` (in a folder a clip
// keeps its own name and extension). Every clip is opened and its target's container
// checked before anything is written; a failure is a UsageError.
ClipBatch takeClips(std::vector<std::string>& inputs, std::vector<std::filesystem::path>& targets,
                    const std::string& output, const ClipOptions& options);

} // namespace prismend::video
