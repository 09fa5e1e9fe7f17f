// Loading a module at run time, as the host does: LoadLibrary on Windows, dlopen natively.
// File names are UTF-8 on both (on Windows converted to the wide API by text_conversion.h).
#pragma once

#include <iterator>
#include <string>

#ifdef _WIN32
#include "platform/text_conversion.h"

#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    explicit DynamicLibrary(const std::string& path) { open(path); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    ~DynamicLibrary() { close(); }

    bool open(const std::string& path)
    {
        close();
#ifdef _WIN32
        handle = LoadLibraryW(utf16FromUtf8(path).c_str());
        if (!handle)
            error = "LoadLibrary failed with " + std::to_string(GetLastError());
#else
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            error = dlerror();
#endif
        return handle != nullptr;
    }

    void close()
    {
        if (!handle)
            return;
#ifdef _WIN32
        FreeLibrary(handle);
#else
        dlclose(handle);
#endif
        handle = nullptr;
    }

    void* symbol(const char* name) const
    {
        if (!handle)
            return nullptr;
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(handle, name));
#else
        return dlsym(handle, name);
#endif
    }

    bool isOpen() const { return handle != nullptr; }

    // Whether the process has the library mapped, without loading it.
    static bool isLoaded(const std::string& path)
    {
#ifdef _WIN32
        return GetModuleHandleW(utf16FromUtf8(path).c_str()) != nullptr;
#else
        void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (loaded)
            dlclose(loaded);
        return loaded != nullptr;
#endif
    }
    const std::string& lastError() const { return error; }

    // The folder of the running program, with a trailing separator.
    static std::string executableFolder()
    {
#ifdef _WIN32
        wchar_t path[32768] = {};
        const DWORD length = GetModuleFileNameW(nullptr, path, DWORD(std::size(path) - 1));
        const std::string text = utf8FromUtf16(WStringView(path, length));
        return text.substr(0, text.find_last_of("\\/") + 1);
#else
        char path[4096] = {};
        const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
        std::string text(path, length > 0 ? size_t(length) : 0);
        return text.substr(0, text.find_last_of('/') + 1);
#endif
    }

private:
#ifdef _WIN32
    HMODULE handle = nullptr;
#else
    void* handle = nullptr;
#endif
    std::string error;
};
