#include "host/prismend/output_file.h"

#include "host/prismend/errors.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace prismend {

namespace {

// The temporary file being written, for the signal handler: unlink is async-signal-safe.
std::atomic<const char*> pendingTemporary{nullptr};

extern "C" void removePendingAndDie(int signal)
{
    if (const char* path = pendingTemporary.load())
        unlink(path);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void installSignalCleanup()
{
    static const bool installed = [] {
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signal, removePendingAndDie);
        return true;
    }();
    (void)installed;
}

std::string failure(const std::filesystem::path& target, int error)
{
    return "cannot write " + target.string() + ": " + std::strerror(error);
}

} // namespace

OutputFile::OutputFile(std::filesystem::path target) : target_(std::move(target))
{
    installSignalCleanup();
    const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
    const std::string stem = "." + target_.filename().string() + "." + std::to_string(getpid());
    // O_EXCL never takes over a file of someone else's; the mode follows the umask.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = folder / (stem + "." + std::to_string(attempt) + ".tmp");
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw UsageError(failure(target_, errno));
        }
        stream_ = fdopen(fd, "wb");
        if (!stream_) {
            const int error = errno;
            close(fd);
            unlink(candidate.c_str());
            throw UsageError(failure(target_, error));
        }
        temporary_ = std::move(candidate);
        pendingTemporary.store(temporary_.c_str());
        return;
    }
    throw UsageError(failure(target_, EEXIST));
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard()
{
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_.empty()) {
        pendingTemporary.store(nullptr);
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void OutputFile::commit()
{
    const bool written = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        discard();
        throw UsageError(failure(target_, error));
    }
    if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno;
        discard();
        throw UsageError(failure(target_, error));
    }
    pendingTemporary.store(nullptr);
    temporary_.clear();
}

} // namespace prismend
