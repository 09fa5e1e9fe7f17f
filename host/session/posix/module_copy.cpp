/*
 * Loads the module a second time by copying it to a temporary file and opening that copy, since
 * the loader hands back the library already loaded when the same file is opened again. The
 * temporary name exists only during the constructor; the mapped copy outlives it.
 */
#include "host/session/module_copy.h"

#include "host/session/temporary_files.h"
#include "platform/path_text.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace prismend {

namespace {

// Removes the temporary name however the load ends.
struct RemovedOnExit {
    std::string path;
    explicit RemovedOnExit(std::string name) : path(std::move(name)) { rememberTemporary(path.c_str()); }
    ~RemovedOnExit()
    {
        forgetTemporary(path.c_str());
        ::unlink(path.c_str());
    }
};

} // namespace

ModuleCopy::ModuleCopy(const std::string& path)
{
    std::string name = (fs::temp_directory_path() / "prismend-module-XXXXXX").string();
    std::optional<RemovedOnExit> removed;
    {
        const CreatingTemporary creating;
        const int descriptor = ::mkstemp(name.data());
        if (descriptor < 0)
            throw std::runtime_error("cannot make a temporary file: " + std::string(std::strerror(errno)));
        ::close(descriptor);
        // Built in place, because the handlers' table keeps a pointer into its string, and before
        // the hold on signals ends.
        removed.emplace(name);
    }

    std::error_code error;
    // mkstemp has already created the file, so the copy must overwrite it.
    fs::copy_file(pathOf(path), name, fs::copy_options::overwrite_existing, error);
    if (error)
        throw std::runtime_error("cannot copy " + path + ": " + error.message());
    if (!library.open(name))
        throw std::runtime_error("cannot load a copy of " + path + ": " + library.lastError());
}

ModuleCopy::~ModuleCopy() = default;

} // namespace prismend
