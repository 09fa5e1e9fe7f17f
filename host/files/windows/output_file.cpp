// The Windows steps of an OutputFile: the target itself replaced with MoveFileExW,
// written through; no links followed, no attributes carried over.
#include "host/files/output_file_system.h"

#include "host/session/errors.h"
#include "platform/path_text.h"
#include "platform/windows/system_message.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace fs = std::filesystem;

namespace prismend::output {

void prepareStandardOutput() { _setmode(_fileno(stdout), _O_BINARY); } // pictures are bytes, not text

TargetFile checkTarget(const fs::path& target)
{
    TargetFile checked;
    checked.file = target;
    const DWORD attributes = GetFileAttributesW(target.c_str());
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
    if (!GetTempFileNameW(folder.c_str(), L"pri", 0, name)) {
        const DWORD error = GetLastError();
        std::error_code ignored;
        if (!fs::is_directory(folder, ignored))
            throw UsageError(failure(target, "No such file or directory (there is no folder " + textOf(folder) + ")"));
        throw UsageError(failure(target, systemMessage(error)));
    }
    temporary = name;
    FILE* stream = _wfopen(name, L"wb");
    if (!stream) {
        const int error = errno;
        removeTemporary(temporary);
        temporary.clear();
        throw UsageError(failure(target, std::strerror(error)));
    }
    return stream;
}

std::string adoptAttributes(FILE*, const TargetFile&) { return {}; }

bool flushToDisk(FILE* stream) { return !std::ferror(stream); } // MoveFileExW writes through

std::string replaceTarget(const fs::path& temporary, const fs::path& file)
{
    if (!MoveFileExW(temporary.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemMessage(GetLastError());
    return {};
}

void removeTemporary(const fs::path& temporary) { DeleteFileW(temporary.c_str()); }

} // namespace prismend::output
