// The built module, loaded at run time as the host loads it.
#pragma once

#include "contract/filter_factory.h"
#include "platform/dynamic_library.h"

#include <string>

#ifndef PRISMEND_MODULE_FILE
#error "PRISMEND_MODULE_FILE names the built module"
#endif

// The two parts are joined as they are, so the folder must come with its trailing separator.
inline std::string modulePath() { return DynamicLibrary::executableFolder() + PRISMEND_MODULE_FILE; }

class LoadedModule {
public:
    LoadedModule() : library(modulePath())
    {
        // factory() calls through this pointer, so a caller checks isOpen() first and is done with
        // the factory before unload().
        entry = reinterpret_cast<Tarnix::IFilterFactory* (*)()>(library.symbol("getFilterFactory"));
    }

    bool isOpen() const { return entry != nullptr; }
    const std::string& lastError() const { return library.lastError(); }
    Tarnix::IFilterFactory* factory() const { return entry(); }
    void unload() { library.close(); }

private:
    DynamicLibrary library;
    Tarnix::IFilterFactory* (*entry)() = nullptr;
};
