// The Linux tool's side of its clips: a file whose first bytes are a picture's is a
// picture; any other file is probed by the clips' library, which is loaded then, once
// (clip_library.h).
#include "host/video/clip_batch.h"
#include "host/video/clip_frames.h"
#include "host/video/clip_library.h"
#include "host/video/clip_probe.h"

#include "host/pictures/picture_rules.h"
#include "host/session/errors.h"
#include "platform/dynamic_library.h"
#include "platform/path_text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

namespace fs = std::filesystem;

namespace prismend::video {

namespace {

// Whether a probe can tell: a file that is no picture by its first bytes. Streams are
// read once, as pictures (picture_inputs.h), and a file that cannot be read is the
// picture path's to report.
bool needsProbe(const fs::path& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    std::array<unsigned char, 4> start{};
    const size_t got = std::fread(start.data(), 1, start.size(), file);
    std::fclose(file);
    return got > 0 && !pictureKindFrom(start.data(), got);
}

// The library, loaded on first use and kept to the end; `input` names the file that
// needs it when it cannot be loaded.
const ClipFunctions& clipLibrary(const std::string& input)
{
    static std::once_flag loading;
    static DynamicLibrary* library = nullptr; // never closed: FFmpeg's libraries stay to the end
    static const ClipFunctions* functions = nullptr;
    static std::string failure;
    std::call_once(loading, [] {
        const std::string path = DynamicLibrary::executableFolder() + PRISMEND_CLIP_LIBRARY;
        library = new DynamicLibrary(path);
        const auto entry =
            reinterpret_cast<const ClipFunctions* (*)()>(library->symbol("prismendClipFunctions"));
        if (entry)
            functions = entry();
        else
            failure = path + ", which reads clips, cannot be loaded: " +
                      (library->isOpen() ? "it has no prismendClipFunctions" : library->lastError());
    });
    if (!functions)
        throw UsageError("cannot read " + input + ": " + failure);
    return *functions;
}

} // namespace

void addClipOptions(CLI::App& command, ClipOptions& options)
{
    options.command = &command;
    if (!command.get_option_no_throw("--quality"))
        command.add_option("--quality", options.quality, "Quality of encoded clips, 1 to 100 (default: the encoder's)")
            ->check(CLI::Range(1, 100));
    if (!command.get_option_no_throw("--quiet"))
        command.add_flag("-q,--quiet", options.quiet, "No progress line");
}

bool isClip(const fs::path& path) { return needsProbe(path) && clipLibrary(textOf(path)).isClip(path); }

ClipBatch takeClips(std::vector<std::string>& inputs, std::vector<fs::path>& targets, const std::string& output,
                    const ClipOptions& options)
{
    const auto probed = std::find_if(inputs.begin(), inputs.end(),
                                     [](const std::string& input) { return needsProbe(pathOf(input)); });
    if (probed == inputs.end())
        return {};
    return clipLibrary(*probed).takeClips(inputs, targets, output, options);
}

void ClipBatch::run(const ClipFilterObjects& objects) const
{
    if (!clips.empty())
        clipLibrary(textOf(clips.front().input)).runClips(*this, objects);
}

std::vector<ClipFrame> framesOfClip(const fs::path& path, int64_t count)
{
    return clipLibrary(textOf(path)).framesOfClip(path, count);
}

} // namespace prismend::video
