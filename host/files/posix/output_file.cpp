// The POSIX steps of an OutputFile: links followed, mode and owner kept, the temporary
// file removed on every signal that ends the program, synced before the rename.
#include "host/files/output_file_system.h"

#include "host/session/temporary_files.h"
#include "host/session/errors.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace prismend::output {

namespace {

using output::failure;
std::string failure(const fs::path& target, int error) { return failure(target, std::strerror(error)); }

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
    const fs::path file = fs::canonical(target, error);
    if (error)
        throw UsageError(failure(target, error.message()));
    return file;
}

} // namespace

void prepareStandardOutput() {}

TargetFile checkTarget(const fs::path& target)
{
    struct stat status {};
    TargetFile checked;
    checked.file = resolve(target, status, checked.exists);
    if (checked.exists && !S_ISREG(status.st_mode))
        throw UsageError(failure(target, std::string("it is ") + kindOf(status.st_mode) + ", not a file to replace"));
    if (checked.exists && access(checked.file.c_str(), W_OK) != 0)
        throw UsageError(failure(target, errno));
    if (checked.exists && (status.st_mode & 0222) == 0) // read-only, also to a user who may write it anyway
        throw UsageError(failure(target, EACCES));
    checked.mode = status.st_mode, checked.owner = status.st_uid, checked.group = status.st_gid;
    return checked;
}

FILE* createTemporary(const fs::path& folder, const fs::path& target, fs::path& temporary)
{
    std::string name = (folder / ".prismend-XXXXXX").string();
    int fd = -1;
    int error = 0;
    {
        const CreatingTemporary creating;
        fd = mkostemp(name.data(), O_CLOEXEC);
        error = errno;
        if (fd >= 0) {
            temporary = name;
            rememberTemporary(temporary.c_str());
        }
    }
    if (fd < 0) {
        std::error_code ignored;
        if (error == ENOENT && !fs::is_directory(folder, ignored))
            throw UsageError(failure(target, error) + " (there is no folder " + textOf(folder) + ")");
        throw UsageError(failure(target, error));
    }
    FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        const int error = errno;
        close(fd);
        removeTemporary(temporary);
        temporary.clear();
        throw UsageError(failure(target, error));
    }
    return stream;
}

// The replacement keeps the target's permissions (not set-id bits: it is a picture)
// and owner; a new file follows the umask.
std::string adoptAttributes(FILE* temporary, const TargetFile& target)
{
    const int fd = fileno(temporary);
    const mode_t mode = target.exists ? target.mode & 0777 : 0666 & ~currentUmask();
    if (fchmod(fd, mode) != 0)
        return std::strerror(errno);
    if (target.exists && target.owner != geteuid() && fchown(fd, target.owner, target.group) != 0)
        return "it belongs to another user, and a replacement would change its owner";
    if (target.exists && target.owner == geteuid() && target.group != getegid())
        (void)fchown(fd, uid_t(-1), target.group); // a group the user is not in stays ours
    return {};
}

bool flushToDisk(FILE* stream) { return fsync(fileno(stream)) == 0; }

std::string replaceTarget(const fs::path& temporary, const fs::path& file)
{
    if (std::rename(temporary.c_str(), file.c_str()) != 0)
        return std::strerror(errno);
    forgetTemporary(temporary.c_str());
    return {};
}

void removeTemporary(const fs::path& temporary)
{
    forgetTemporary(temporary.c_str());
    unlink(temporary.c_str());
}

std::string writeFailureReason(int error) { return std::strerror(error); }

} // namespace prismend::output
