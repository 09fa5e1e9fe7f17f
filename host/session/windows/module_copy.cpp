#include "host/session/module_copy.h"

#include "platform/path_text.h"
#include "platform/windows/system_message.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace prismend {

namespace {

// Removes the temporary file unless released: a failed load leaves nothing behind.
struct RemovedUnlessKept {
    fs::path path;
    ~RemovedUnlessKept()
    {
        if (!path.empty())
            DeleteFileW(path.c_str());
    }
};

} // namespace

// Windows keeps a loaded file open, so the copy is removed once it is unloaded. Its
// name is the one GetTempFileNameW created for this process, never someone else's file.
ModuleCopy::ModuleCopy(const std::string& path)
{
    wchar_t name[MAX_PATH + 16] = {};
    if (!GetTempFileNameW(fs::temp_directory_path().c_str(), L"pri", 0, name))
        throw std::runtime_error("cannot make a temporary file: " + systemMessage(GetLastError()));
    RemovedUnlessKept removed{name};

    // Not fs::copy_file, which takes any two files of one drive for the same one here.
    if (!CopyFileW(pathOf(path).c_str(), name, FALSE))
        throw std::runtime_error("cannot copy " + path + ": " + systemMessage(GetLastError()));
    if (!library.open(textOf(removed.path)))
        throw std::runtime_error("cannot load a copy of " + path + ": " + library.lastError());
    loadedFrom = std::move(removed.path);
    removed.path.clear();
}

ModuleCopy::~ModuleCopy()
{
    library.close();
    DeleteFileW(loadedFrom.c_str());
}

} // namespace prismend
