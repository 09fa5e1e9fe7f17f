// The Windows tool is built without FFmpeg's libraries: a clip among the inputs, known
// by the first bytes of the common containers, is refused with the reason.
#include "host/video/clip_batch.h"
#include "host/video/clip_frames.h"
#include "host/video/clip_probe.h"

#include "host/session/errors.h"
#include "platform/path_text.h"

#include <array>
#include <cstring>
#include <fstream>

namespace fs = std::filesystem;

namespace prismend::video {

namespace {

bool looksLikeClip(const fs::path& path)
{
    // Streams are read once, as pictures (picture_inputs.h): probing would take their bytes.
    std::error_code error;
    if (!fs::is_regular_file(path, error))
        return false;
    std::array<char, 12> start{};
    std::ifstream(path, std::ios::binary).read(start.data(), start.size());
    const auto at = [&](size_t offset, const char* bytes) {
        return std::memcmp(start.data() + offset, bytes, std::strlen(bytes)) == 0;
    };
    return at(4, "ftyp") || at(0, "\x1A\x45\xDF\xA3") || (at(0, "RIFF") && at(8, "AVI ")) || at(0, "OggS");
}

[[noreturn]] void refuseClip(const std::string& input)
{
    throw UsageError("cannot read " + input + ": it is a clip, and the Windows tool does not read clips; "
                     "use the Linux tool");
}

} // namespace

bool isClip(const fs::path& path) { return looksLikeClip(path); }

std::vector<ClipFrame> framesOfClip(const fs::path& path, int64_t) { refuseClip(textOf(path)); }

void addClipOptions(CLI::App& command, ClipOptions& options) { options.command = &command; }

ClipBatch takeClips(std::vector<std::string>& inputs, std::vector<fs::path>&, const std::string&, const ClipOptions&)
{
    for (const std::string& input : inputs)
        if (looksLikeClip(pathOf(input)))
            refuseClip(input);
    return {};
}

void ClipBatch::run(const ClipFilterObjects&) const {}

} // namespace prismend::video
