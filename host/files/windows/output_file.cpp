// The Windows steps of an OutputFile: a symbolic link (a reparse point) followed and the
// file it names replaced with MoveFileExW, written through; no attributes carried over;
// the temporary file removed on a console control event.
#include "host/files/output_file_system.h"

#include "host/session/temporary_files.h"
#include "host/session/errors.h"
#include "platform/path_text.h"
#include "platform/windows/system_message.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace prismend::output {

void prepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); } // pictures are bytes, not text

TargetFile checkTarget(const fs::path& target)
{
    TargetFile checked;
    checked.file = target;
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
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
        const DWORD error = GetLastError();
        CloseHandle(handle);
        if (length == 0 || length >= std::size(name))
            throw UsageError(failure(target, systemMessage(error)));
        checked.file = name;
        attributes = GetFileAttributesW(checked.file.c_str());
    }
    checked.exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (checked.exists) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            throw UsageError(failure(target, "it is a folder, not a file to replace"));
        if (attributes & FILE_ATTRIBUTE_READONLY)
            throw UsageError(failure(target, "Permission denied"));
    }
    return checked;
}

FILE* createTemporary(const fs::path& folder, const fs::path& target, fs::path& temporary)
{
    wchar_t name[MAX_PATH + 16] = {};
    bool created = false;
    DWORD error = 0;
    {
        const CreatingTemporary creating;
        created = GetTempFileNameW(folder.c_str(), L"pri", 0, name) != 0;
        error = GetLastError();
        if (created) {
            temporary = name;
            rememberTemporary(temporary.c_str());
        }
    }
    if (!created) {
        std::error_code ignored;
        if (!fs::is_directory(folder, ignored))
            throw UsageError(failure(target, "No such file or directory (there is no folder " + textOf(folder) + ")"));
        throw UsageError(failure(target, systemMessage(error)));
    }
    // Shared for deletion, so that the console handler can remove it while it is open.
    const HANDLE handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                      TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const int fd = handle == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
    FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
    if (!stream) {
        const DWORD error = GetLastError();
        if (fd >= 0)
            _close(fd);
        else if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        removeTemporary(temporary);
        temporary.clear();
        throw UsageError(failure(target, systemMessage(error)));
    }
    return stream;
}

std::string adoptAttributes(FILE*, const TargetFile&) { return {}; }

bool flushToDisk(FILE* stream) { return !std::ferror(stream); } // MoveFileExW writes through

std::string replaceTarget(const fs::path& temporary, const fs::path& file)
{
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemMessage(GetLastError());
    forgetTemporary(temporary.c_str());
    return {};
}

void removeTemporary(const fs::path& temporary)
{
    forgetTemporary(temporary.c_str());
    DeleteFileW(temporary.c_str());
}

std::string writeFailureReason(int error)
{
    const DWORD system = GetLastError();
    if (system == ERROR_DISK_FULL || system == ERROR_HANDLE_DISK_FULL || error == ENOSPC)
        return std::strerror(ENOSPC);
    return std::strerror(error ? error : EIO);
}

} // namespace prismend::output
