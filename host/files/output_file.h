// Writing an output so that nothing is destroyed: the bytes go to a temporary file in
// the target's folder, which takes the target's place when complete and is removed
// otherwise. The name "-" is standard output, written directly. The steps that differ
// (output_file_system.h) give each system's guarantees:
// - on both: a symbolic link is followed and the file it names replaced; a target that
//   is no regular file, a link to nothing, or a read-only file (whoever the user) is
//   refused before anything is written; a full disk is "No space left on device";
//   the temporary file is removed on every failure the program sees;
// - natively: the replacement keeps the file's mode and owner (refused when the owner
//   could not be kept); the bytes are synced before the rename; the temporary file is
//   also removed on every signal that ends the program;
// - on Windows: the replacement has the attributes a new file gets in its folder
//   (MoveFileExW, written through); the temporary file is also removed on a console
//   control event (Ctrl+C, Ctrl+Break, closing the console).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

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

    // The constructor's checks of the target without creating anything, so that a run
    // with several outputs can check them all before it writes the first.
    static void check(const std::filesystem::path& target);

private:
    void openTemporary(const std::filesystem::path& file);
    void discard();

    std::filesystem::path target_;    // as given, for messages
    std::filesystem::path file_;      // the file replaced: the target, its links followed
    std::filesystem::path temporary_; // empty for standard output
    FILE* stream_ = nullptr;
};

// Why the last write to an output failed, as strerror says it (a full disk is "No
// space left on device" on both systems).
std::string writeFailureMessage();

} // namespace prismend
