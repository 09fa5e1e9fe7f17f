/*
 * Carries an output from the check of its target to the final rename. stream_ and temporary_
 * record what is still to be cleaned up: discard closes and removes what they hold, and commit
 * clears them as it goes, so the destructor finds nothing left after a success.
 */
#include "host/files/output_file.h"

#include "host/files/output_file_system.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace prismend {

OutputFile::OutputFile(fs::path target) : target_(std::move(target))
{
    if (isStandardOutput(target_)) {
        stream_ = stdout;
        output::prepareStandardOutput();
        return;
    }
    const output::TargetFile checked = output::checkTarget(target_);
    file_ = checked.file;
    openTemporary(file_);
    const std::string refused = output::adoptAttributes(stream_, checked);
    if (!refused.empty()) {
        // A constructor that throws gets no destructor call, so the temporary file is removed
        // here.
        discard();
        throw UsageError(output::failure(target_, refused));
    }
}

void OutputFile::openTemporary(const fs::path& file)
{
    // The folder of the resolved file, not of a link to it, so the rename stays within one folder.
    // A bare name has no parent and means the current one.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    stream_ = output::createTemporary(folder, target_, temporary_);
}

void OutputFile::check(const fs::path& target)
{
    if (!isStandardOutput(target))
        output::checkTarget(target);
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (stream_ && stream_ != stdout)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        output::removeTemporary(temporary_);
        temporary_.clear();
    }
}

void OutputFile::commit()
{
    if (stream_ == stdout) {
        stream_ = nullptr;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw UsageError("cannot write to standard output: " + std::string(std::strerror(errno ? errno : EIO)));
        return;
    }
    const bool written = std::fflush(stream_) == 0 && output::flushToDisk(stream_);
    // Saved before fclose, which may overwrite errno and has to run even after a failed flush to
    // release the stream.
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    // Cleared before discard can run, which would otherwise close the stream a second time.
    stream_ = nullptr;
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        discard();
        throw UsageError(output::failure(target_, output::writeFailureReason(error)));
    }
    const std::string refused = output::replaceTarget(temporary_, file_);
    if (!refused.empty()) {
        discard();
        throw UsageError(output::failure(target_, refused));
    }
    temporary_.clear();
}

// To be called right after the failed write, before another call changes errno; an errno of 0 is
// reported as EIO.
std::string writeFailureMessage() { return output::writeFailureReason(errno ? errno : EIO); }

namespace output {

std::string failure(const fs::path& target, const std::string& reason)
{
    return "cannot write " + textOf(target) + ": " + reason;
}

} // namespace output

} // namespace prismend
