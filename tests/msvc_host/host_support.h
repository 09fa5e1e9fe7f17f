// Output, checks, files and raw slot calls of the MSVC-ABI test host.
#pragma once

#include "windows_api.h"

#include <new>

namespace host {

inline void print(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(strlen(text)), &written, nullptr);
}

inline void printNumber(uint64_t value, int base = 10)
{
    char digits[24];
    int at = 23;
    digits[at] = 0;
    do {
        digits[--at] = "0123456789abcdef"[value % unsigned(base)];
        value /= unsigned(base);
    } while (value);
    print(digits + at);
}

inline int passed = 0;
inline int failed = 0;

// Counts the check; a failing one is printed with its case.
inline bool check(bool condition, const char* caseName, const char* what)
{
    if (condition) {
        ++passed;
        return true;
    }
    ++failed;
    print("FAILED: ");
    print(caseName);
    print(": ");
    print(what);
    print("\n");
    return false;
}

// A call of virtual slot `slot` of `object`: this first, then the arguments.
template <class R, class... Args>
R call(void* object, int slot, Args... args)
{
    using Function = R (*)(void*, Args...);
    Function* table = *static_cast<Function**>(object);
    return table[slot](object, args...);
}

// The folder of this program, with its final backslash.
inline int programFolder(wchar_t (&path)[520])
{
    const int length = int(GetModuleFileNameW(nullptr, path, 520));
    int end = length;
    while (end > 0 && path[end - 1] != L'\\')
        --end;
    path[end] = 0;
    return end;
}

inline void pathBeside(wchar_t (&path)[520], const wchar_t* name)
{
    int at = programFolder(path);
    while (*name && at < 519)
        path[at++] = *name++;
    path[at] = 0;
}

// The whole file, zero-terminated, or null; freed with free().
inline char* readFile(const wchar_t* path)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, 1, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return nullptr;
    const DWORD limit = 1 << 16;
    char* text = static_cast<char*>(malloc(limit + 1));
    DWORD read = 0;
    const BOOL ok = ReadFile(file, text, limit, &read, nullptr);
    CloseHandle(file);
    if (!ok) {
        free(text);
        return nullptr;
    }
    text[read] = 0;
    return text;
}

inline bool sameWide(const wchar_t* left, const wchar_t* right)
{
    while (*left && *left == *right)
        ++left, ++right;
    return *left == *right;
}

} // namespace host
