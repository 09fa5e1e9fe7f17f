// Writing a file so that no half-written output is ever seen under its name: the
// bytes go to a temporary file in the same folder, which is renamed over the target
// when complete and removed otherwise (also when the program is interrupted).
#pragma once

#include <cstdio>
#include <filesystem>

namespace prismend {

class OutputFile {
public:
    // Creates the temporary file; a failure is a UsageError naming the target.
    explicit OutputFile(std::filesystem::path target);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile(); // removes the temporary file unless committed

    FILE* stream() { return stream_; }
    const std::filesystem::path& target() const { return target_; }

    // Flushes, closes and renames over the target; throws UsageError on failure.
    void commit();

private:
    void discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    FILE* stream_ = nullptr;
};

} // namespace prismend
