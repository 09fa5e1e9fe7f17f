// OutputFile on Windows: a temporary file in the target's folder, moved over the
// target with MoveFileExW when complete, removed otherwise.
#include "host/prismend/output_file.h"

#include "host/prismend/errors.h"
#include "host/prismend/path_text.h"
#include "host/prismend/system_message_windows.h"
#include "host/prismend/temporary_files.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace prismend {

namespace {

std::string failure(const fs::path& target, const std::string& reason)
{
    return "cannot write " + textOf(target) + ": " + reason;
}

} // namespace

// The file that the target names, a symbolic link (a reparse point) followed, checked as
// the output rule says: a link to nothing, a folder or a read-only file is refused.
fs::path resolve(const fs::path& target)
{
    // A target without a link is returned as given; a linked one is replaced by its full path, so
    // that the later move replaces the linked file and leaves the link in place.
    fs::path file = target;
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Access 0 asks only for metadata, so a file that others hold open or that cannot be read
        // still resolves. FILE_FLAG_BACKUP_SEMANTICS is what lets a link to a folder open, to be
        // refused below as a folder.
        const HANDLE handle = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
                throw UsageError(failure(target, "it is a symbolic link to nothing"));
            throw UsageError(failure(target, systemMessage(error)));
        }
        wchar_t name[32768];
        const DWORD length = GetFinalPathNameByHandleW(handle, name, DWORD(std::size(name)), FILE_NAME_NORMALIZED);
        // Read before CloseHandle, which may replace the thread's last error.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        // A length of zero is a failure; one that reaches the buffer's size is the space needed,
        // with no usable name written.
        if (length == 0 || length >= std::size(name))
            throw UsageError(failure(target, systemMessage(error)));
        file = name;
        attributes = GetFileAttributesW(file.c_str());
    }
    // Attributes that cannot be had pass: a target that does not exist yet is the usual case, and
    // a missing folder is reported by openTemporary.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw UsageError(failure(target, "it is a folder, not a file to replace"));
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw UsageError(failure(target, "Permission denied"));
    }
    return file;
}

// What a failed write says: a full disk in the words of the Linux tool.
std::string writeFailureMessage()
{
    const DWORD error = GetLastError();
    if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL || errno == ENOSPC)
        return std::strerror(ENOSPC);
    return std::strerror(errno ? errno : EIO);
}

// Runs resolve only for what it throws and creates nothing; the constructor resolves again when
// the output is really opened.
void OutputFile::check(const fs::path& target)
{
    if (!isStandardOutput(target))
        resolve(target);
}

OutputFile::OutputFile(fs::path target) : target_(std::move(target))
{
    if (isStandardOutput(target_)) {
        stream_ = stdout;
        _setmode(_fileno(stdout), _O_BINARY); // pictures are bytes, not text
        return;
    }
    file_ = resolve(target_);
    openTemporary(file_);
}

void OutputFile::openTemporary(const fs::path& file)
{
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    wchar_t name[MAX_PATH + 16] = {};
    // With 0 as the unique number Windows picks a free name and also creates the empty file, which
    // is why it is opened below with TRUNCATE_EXISTING.
    if (!GetTempFileNameW(folder.c_str(), L"pri", 0, name)) {
        // Saved first, since the folder test below makes system calls of its own.
        const DWORD error = GetLastError();
        std::error_code ignored;
        if (!fs::is_directory(folder, ignored))
            throw UsageError(failure(target_, "No such file or directory (there is no folder " + textOf(folder) + ")"));
        throw UsageError(failure(target_, systemMessage(error)));
    }
    temporary_ = name;
    rememberTemporary(temporary_.c_str());
    // Shared for deletion, so that the console handler can remove it while it is open.
    const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Ownership moves along: the descriptor takes over the handle, then the stream takes over the
    // descriptor. The failure path therefore closes only the last owner reached.
    const int fd = handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
    stream_ = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!stream_) {
        const DWORD error = GetLastError();
        if (fd >= 0)
            _close(fd);
        else if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        // A destructor does not run for an object whose constructor throws, so the temporary file
        // must be removed here.
        discard();
        throw UsageError(failure(target_, systemMessage(error)));
    }
}

OutputFile::~OutputFile() { discard(); }

// Can be repeated: the stream and the name are cleared once dealt with, so after commit the
// destructor finds nothing to do. Standard output is never closed here.
void OutputFile::discard()
{
    if (stream_ && stream_ != stdout)
        std::fclose(stream_);
    stream_ = nullptr;
    if (!temporary_.empty()) {
        forgetTemporary(temporary_.c_str());
        DeleteFileW(temporary_.c_str());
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
    const bool written = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Kept because fclose may change errno. The flush's error wins; the close's is taken only when
    // the flush succeeded.
    int error = errno;
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (written && !closed)
        error = errno;
    if (!written || !closed) {
        // Worked out before discard, whose DeleteFileW may replace the error it reads.
        const std::string reason = error == ENOSPC ? std::strerror(ENOSPC) : writeFailureMessage();
        discard();
        throw UsageError(failure(target_, reason));
    }
    // The stream is closed by now, so a late write error has left the old target untouched. The
    // temporary file lies in the target's own folder, so the move stays on one volume.
    if (!MoveFileExW(temporary_.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD moveError = GetLastError();
        discard();
        throw UsageError(failure(target_, systemMessage(moveError)));
    }
    // Forgotten only after the move; until then an interrupted run still has a file to remove.
    forgetTemporary(temporary_.c_str());
    temporary_.clear();
}

} // namespace prismend
