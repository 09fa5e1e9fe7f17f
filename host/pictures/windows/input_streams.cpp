// Streams spooled into files of the system's temporary folder, removed when the program
// ends (also on a console control event, through the table of temporaries).
#include "host/pictures/input_streams.h"

#include "host/files/output_file.h"
#include "host/pictures/picture_inputs.h"
#include "host/pictures/picture_rules.h"
#include "host/session/temporary_files.h"
#include "platform/windows/system_message.h"

#include <windows.h>


#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace prismend {

namespace {

// The spooled files, removed at exit; the names stay where the table of temporaries
// points until then.
class Spools {
public:
    const std::wstring& add(std::wstring name)
    {
        std::lock_guard lock(mutex);
        const std::wstring& kept = names.emplace_back(std::move(name));
        rememberTemporary(kept.c_str());
        return kept;
    }
    ~Spools()
    {
        for (const std::wstring& name : names) {
            DeleteFileW(name.c_str());
            forgetTemporary(name.c_str());
        }
    }

private:
    std::mutex mutex;
    std::list<std::wstring> names;
};

Spools& spools()
{
    static Spools all;
    return all;
}

// The bytes of `source` copied into a new spool, refused beyond `limit`.
std::filesystem::path spoolFrom(HANDLE source, const std::filesystem::path& input, uint64_t limit)
{
    wchar_t folder[MAX_PATH + 1] = {}, name[MAX_PATH + 16] = {};
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"pri", 0, name))
        failToRead(input, "cannot keep the stream: " + systemMessage(GetLastError()));
    const std::wstring& spool = spools().add(name);
    std::unique_ptr<FILE, int (*)(FILE*)> copy(_wfopen(spool.c_str(), L"wb"), std::fclose);
    uint64_t total = 0;
    std::string failure = copy ? "" : "cannot keep the stream: " + systemMessage(GetLastError());
    std::vector<char> buffer(1 << 16);
    while (failure.empty()) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) // else the writer's end closed
                failure = systemMessage(error);
            break;
        }
        if (got == 0)
            break;
        total += got;
        if (total > limit)
            failure = streamTooLong();
        else if (std::fwrite(buffer.data(), 1, got, copy.get()) != got)
            failure = "cannot keep the stream: " + writeFailureMessage();
    }
    if (copy && std::fclose(copy.release()) != 0 && failure.empty())
        failure = "cannot keep the stream: " + writeFailureMessage();
    if (!failure.empty())
        failToRead(input, failure);
    return spool;
}

} // namespace

// A file or folder has attributes; a pipe (a named pipe, or a FIFO under Wine) and a
// device have none, nor has a missing file.
bool mayBeStream(const std::filesystem::path& input)
{
    return namesStandardInput(input) || GetFileAttributesW(input.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::optional<std::filesystem::path> spoolStream(const std::filesystem::path& input, uint64_t limit)
{
    if (namesStandardInput(input)) {
        const HANDLE source = GetStdHandle(STD_INPUT_HANDLE);
        if (source == INVALID_HANDLE_VALUE || source == nullptr)
            failToRead(input, "there is no standard input");
        return spoolFrom(source, input, limit);
    }
    const HANDLE source = CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE)
        return std::nullopt; // the reader says why
    std::unique_ptr<void, BOOL (*)(HANDLE)> closed(source, CloseHandle);
    if (GetFileType(source) == FILE_TYPE_PIPE)
        return spoolFrom(source, input, limit);
    return std::nullopt; // a device, refused by the readers, or a file after all
}

} // namespace prismend
