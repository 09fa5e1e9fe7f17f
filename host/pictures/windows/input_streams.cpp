// Streams spooled into files of the system's temporary folder, removed when the program
// ends (also on a console control event, through the table of temporaries).
#include "host/pictures/input_streams.h"

#include "host/files/output_file.h"
#include "host/pictures/picture_inputs.h"
#include "host/pictures/picture_rules.h"
#include "host/session/temporary_files.h"
#include "platform/windows/system_message.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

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

} // namespace

bool isStream(const std::filesystem::path& input) { return namesStandardInput(input); }

std::filesystem::path spoolStream(const std::filesystem::path& input, uint64_t limit)
{
    const HANDLE source = GetStdHandle(STD_INPUT_HANDLE); // the only stream (isStream)
    if (source == INVALID_HANDLE_VALUE || source == nullptr)
        failToRead(input, "there is no standard input");
    wchar_t folder[MAX_PATH + 1] = {}, name[MAX_PATH + 16] = {};
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"pri", 0, name)) {
        failToRead(input, "cannot keep the stream: " + systemMessage(GetLastError()));
    }
    const std::wstring& spool = spools().add(name);
    std::unique_ptr<FILE, int (*)(FILE*)> copy(_wfopen(spool.c_str(), L"wb"), std::fclose);
    uint64_t total = 0;
    std::string failure = copy ? "" : "cannot keep the stream: " + systemMessage(GetLastError());
    std::vector<char> buffer(1 << 16);
    while (failure.empty()) {
        DWORD got = 0;
        if (!ReadFile(source, buffer.data(), DWORD(buffer.size()), &got, nullptr)) {
            const DWORD error = GetLastError();
            if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) // the writer's end closed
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

} // namespace prismend
