/*
 * Replaces a file in one step, or passes output through to standard output. The constructor
 * follows symlinks to the real file, refuses targets that should not be replaced, and opens a
 * temporary file beside it with matching permissions. The caller writes to stream() and then calls
 * commit(), which forces the data to disk and renames; without that call the destructor throws the
 * temporary file away. check() runs the same tests in advance and creates nothing.
 */
#include "host/prismend/output_file.h"

#include "host/prismend/errors.h"
#include "host/prismend/path_text.h"
#include "host/prismend/temporary_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace prismend {

namespace {

std::string failure(const fs::path& target, const std::string& reason)
{
    return "cannot write " + textOf(target) + ": " + reason;
}

std::string failure(const fs::path& target, int error) { return failure(target, std::strerror(error)); }

// Symbolic links need no case, because the mode comes from stat, which follows them.
const char* kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The mask can only be read by setting it, so it is zero for the whole process until the second
// call puts it back.
mode_t currentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The file that the target names, its symlinks followed; its status, if it exists.
fs::path resolve(const fs::path& target, struct stat& status, bool& exists)
{
    struct stat link {};
    if (lstat(target.c_str(), &link) != 0) {
        if (errno != ENOENT)
            throw UsageError(failure(target, errno));
        exists = false;
        return target;
    }
    if (stat(target.c_str(), &status) != 0) {
        if (errno == ENOENT) // as cp does: no file is created through a dangling link
            throw UsageError(failure(target, "it is a symbolic link to nothing"));
        throw UsageError(failure(target, errno));
    }
    exists = true;
    if (!S_ISLNK(link.st_mode))
        return target;
    std::error_code error;
    // The real path is needed because rename would replace the link itself. With a link a.bmp to
    // /data/b.bmp, the new file takes the place of b.bmp and the link stays.
    const fs::path file = fs::canonical(target, error);
    if (error)
        throw UsageError(failure(target, error.message()));
    return file;
}

// A target that exists and is no regular file, or one the user may not write.
void refuseToReplace(const fs::path& target, const fs::path& file, const struct stat& status, bool exists)
{
    if (exists && !S_ISREG(status.st_mode))
        throw UsageError(failure(target, std::string("it is ") + kindOf(status.st_mode) + ", not a file to replace"));
    // Renaming needs write permission on the folder only, so without this test and the next a
    // protected file would be replaced. Mode 0444 has none of the bits in 0222 and is refused;
    // 0644 passes.
    if (exists && access(file.c_str(), W_OK) != 0)
        throw UsageError(failure(target, errno));
    if (exists && (status.st_mode & 0222) == 0) // read-only, also to a user who may write it anyway
        throw UsageError(failure(target, EACCES));
}

} // namespace

// Some stream failures leave errno at zero, which would read as success; EIO stands in for it.
std::string writeFailureMessage() { return std::strerror(errno ? errno : EIO); }

void OutputFile::check(const fs::path& target)
{
    if (isStandardOutput(target))
        return;
    struct stat status {};
    bool exists = false;
    const fs::path file = resolve(target, status, exists);
    refuseToReplace(target, file, status, exists);
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target))
{
    if (isStandardOutput(target_)) {
        stream_ = stdout;
        return;
    }
    struct stat status {};
    bool exists = false;
    file_ = resolve(target_, status, exists);
    refuseToReplace(target_, file_, status, exists);
    openTemporary(file_);

    // The replacement keeps the target's permissions (not set-id bits: it is a picture)
    // and owner; a new file follows the umask.
    const int fd = fileno(stream_);
    // mkostemp creates the file for its owner alone, so the mode must be widened. A new file under
    // umask 022 gets 0666 & ~022 = 0644. This comes before fchown, since changing the mode takes
    // ownership.
    const mode_t mode = exists ? status.st_mode & 0777 : 0666 & ~currentUmask();
    if (fchmod(fd, mode) != 0) {
        // Saved first, because the calls in discard() may overwrite errno.
        const int error = errno;
        discard();
        throw UsageError(failure(target_, error));
    }
    if (exists && status.st_uid != geteuid() && fchown(fd, status.st_uid, status.st_gid) != 0) {
        discard();
        throw UsageError(failure(target_, "it belongs to another user, and a replacement would change its owner"));
    }
    if (exists && status.st_uid == geteuid() && status.st_gid != getegid())
        (void)fchown(fd, uid_t(-1), status.st_gid); // a group the user is not in stays ours
}

void OutputFile::openTemporary(const fs::path& file)
{
    const fs::path folder = file.has_parent_path() ? file.parent_path() : ".";
    std::string name = (folder / ".prismend-XXXXXX").string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        std::error_code ignored;
        if (error == ENOENT && !fs::is_directory(folder, ignored))
            throw UsageError(failure(target_, error) + " (there is no folder " + textOf(folder) + ")");
        throw UsageError(failure(target_, error));
    }
    temporary_ = name;
    rememberTemporary(temporary_.c_str());
    stream_ = fdopen(fd, "wb");
    if (!stream_) {
        const int error = errno;
        // No stream has taken over the descriptor, so discard() would not close it.
        close(fd);
        discard();
        throw UsageError(failure(target_, error));
    }
}

OutputFile::~OutputFile() { discard(); }

// May run repeatedly: it clears what it has dealt with, and after a successful commit finds
// nothing to do.
void OutputFile::discard()
{
    if (stream_ && stream_ != stdout)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        forgetTemporary(temporary_.c_str());
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

// Call it once, as the stream is gone afterwards. fsync comes before the rename so that the
// target's name does not come to stand for data that never reached the disk.
void OutputFile::commit()
{
    if (stream_ == stdout) {
        stream_ = nullptr;
        if (std::fflush(stdout) != 0 || std::ferror(stdout))
            throw UsageError("cannot write to standard output: " + std::string(std::strerror(errno ? errno : EIO)));
        return;
    }
    const bool written = std::fflush(stream_) == 0 && fsync(fileno(stream_)) == 0;
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    // The first failure is the one reported; the error of fclose counts only if flushing
    // succeeded.
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        discard();
        throw UsageError(failure(target_, error));
    }
    if (std::rename(temporary_.c_str(), file_.c_str()) != 0) {
        error = errno;
        discard();
        throw UsageError(failure(target_, error));
    }
    // The temporary name no longer exists after the rename, so it is dropped here and the
    // destructor leaves it alone.
    forgetTemporary(temporary_.c_str());
    temporary_.clear();
}

} // namespace prismend
