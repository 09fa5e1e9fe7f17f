// Writing an output so that nothing is destroyed: the bytes go to a temporary file in
// the target's folder, which takes the target's place when complete and is removed
// otherwise. The name "-" is standard output, written directly. The steps that differ
// (output_file_system.h) give each system's guarantees:
// - natively: a symlink is followed and the file it names replaced, keeping its mode and
//   owner (refused when the owner could not be kept); a target that is no regular file,
//   a link to nothing, or one the user may not write is refused before anything is
//   written; the bytes are synced before the rename; the temporary file is also removed
//   on SIGINT, SIGTERM and SIGHUP;
// - on Windows: the target itself is replaced (MoveFileExW, written through), with the
//   attributes a new file gets in its folder; a folder or a read-only file is refused
//   before anything is written; the temporary file is removed on every failure the
//   program sees, not when the process is killed.
#pragma once

#include <cstdio>
#include <filesystem>

namespace prismend {

class OutputFile {
public:
    // Checks the target and creates the temporary file; a failure is a UsageError
    // naming the target.
    explicit OutputFile(std::filesystem::path target);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed

    FILE* stream() { return stream_; }
    const std::filesystem::path& target() const { return target_; }

    // Flushes, closes and renames over the target; throws UsageError on failure.
    void commit();

    static bool isStandardOutput(const std::filesystem::path& target) { return target == "-"; }

private:
    void openTemporary(const std::filesystem::path& file);
    void discard();

    std::filesystem::path target_;    // as given, for messages
    std::filesystem::path file_;      // the file replaced: the target, its links followed
    std::filesystem::path temporary_; // empty for standard output
    FILE* stream_ = nullptr;
};

} // namespace prismend
