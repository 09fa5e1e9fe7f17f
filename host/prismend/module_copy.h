// A private copy of a module file, loaded beside the module itself.
//
// The native platform layer fixes the user-interface language of a loaded module at its
// first string lookup, and each loaded module has its own copy of that layer, so the
// host cannot switch a loaded module to another language. A second, independent load
// of the same file under another language answers in that language; loading the same
// path twice would only hand back the first load, hence the copy.
#pragma once

#include "platform/dynamic_library.h"

#include <string>

namespace prismend {

class ModuleCopy {
public:
    // Copies the file to a temporary name, loads it and removes the name again (the
    // loaded image stays mapped). Throws std::runtime_error with the reason.
    explicit ModuleCopy(const std::string& path);
    ModuleCopy(const ModuleCopy&) = delete;
    ModuleCopy& operator=(const ModuleCopy&) = delete;

    void* symbol(const char* name) const { return library.symbol(name); }

private:
    DynamicLibrary library;
};

} // namespace prismend
