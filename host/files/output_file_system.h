// The few steps of an OutputFile that each system does its own way
// (posix/output_file.cpp, windows/output_file.cpp); output_file.cpp puts them in order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace prismend::output {

// The file that a target names, as found before anything is written.
struct TargetFile {
    std::filesystem::path file; // the file to replace: natively the target with its links followed
    bool exists = false;
    uint32_t mode = 0, owner = 0, group = 0; // natively: what the replacement keeps
};

// "cannot write TARGET: REASON", the message of every failure.
std::string failure(const std::filesystem::path& target, const std::string& reason);

// Standard output made to pass bytes unchanged.
void prepareStandardOutput();

// Refuses (UsageError) a target that is no file to replace or that the user may not write.
TargetFile checkTarget(const std::filesystem::path& target);

// A new file of a name of its own in `folder`, open for writing; `name` receives it and
// is removed if the program is ended by a signal (natively) or a console event (on
// Windows) until removeTemporary or replaceTarget (temporary_files.h). A UsageError about `target` when it cannot be made.
FILE* createTemporary(const std::filesystem::path& folder, const std::filesystem::path& target,
                      std::filesystem::path& name);

// Gives the temporary file what the replaced one had (natively its mode and owner);
// the reason when it cannot, else empty.
std::string adoptAttributes(FILE* temporary, const TargetFile& target);

// Flushes the stream's bytes to the disk; false with errno set when that fails.
bool flushToDisk(FILE* stream);

// Puts the temporary file in the place of `file`; the reason when it cannot, else empty.
std::string replaceTarget(const std::filesystem::path& temporary, const std::filesystem::path& file);

void removeTemporary(const std::filesystem::path& temporary);

// Why a write failed with `error` (errno): a full disk is "No space left on device" on
// both systems.
std::string writeFailureReason(int error);

} // namespace prismend::output
