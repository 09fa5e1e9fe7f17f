#include "host/prismend/module_copy.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace prismend {

namespace {

// Removes the temporary name however the load ends (the library is loaded from it first
// only when opening succeeded; a loaded file stays until the process ends).
struct RemovedOnExit {
    fs::path path;
    ~RemovedOnExit() { DeleteFileW(path.c_str()); }
};

} // namespace

ModuleCopy::ModuleCopy(const std::string& path)
{
    wchar_t name[MAX_PATH + 16] = {};
    if (!GetTempFileNameW(fs::temp_directory_path().c_str(), L"pri", 0, name))
        throw std::runtime_error("cannot make a temporary file: error " + std::to_string(GetLastError()));
    const fs::path copy = fs::path(name).replace_extension(".efx");
    DeleteFileW(name);
    const RemovedOnExit removed{copy};

    std::error_code error;
    fs::copy_file(path, copy, fs::copy_options::overwrite_existing, error);
    if (error)
        throw std::runtime_error("cannot copy " + path + ": " + error.message());
    if (!library.open(copy.string()))
        throw std::runtime_error("cannot load a copy of " + path + ": " + library.lastError());
}

} // namespace prismend
