// A private copy of a module file, loaded beside the module itself.
//
// The native platform layer fixes the user-interface language of a loaded module at its
// first string lookup, and each loaded module has its own copy of that layer, so the
// host cannot switch a loaded module to another language. A second, independent load
// of the same file under another language answers in that language; loading the same
// path twice would only hand back the first load, hence the copy.
#pragma once

#include "platform/dynamic_library.h"

#include <filesystem>
#include <string>

namespace prismend {

class ModuleCopy {
public:
    // Copies the file to a temporary name and loads it; the name is removed as soon as
    // the system allows (natively at once, the loaded image staying mapped; on Windows
    // after the unload), whether the load succeeds or not. Throws std::runtime_error
    // with the reason.
    explicit ModuleCopy(const std::string& path);
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;
    ~ModuleCopy(); // unloads the copy, then removes what is left of it

    void* symbol(const char* name) const { return library.symbol(name); }

private:
    DynamicLibrary library;
    std::filesystem::path loadedFrom; // the file to remove after the unload; natively none
};

} // namespace prismend
