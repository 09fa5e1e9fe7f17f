// Text of the tests: UTF-8 and UTF-16 through the platform's code page 65001 (invalid
// input becomes U+FFFD), and the zero-terminated wide text of a fixed-size field.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>

inline WString wide(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    WString text(size_t(units > 0 ? units : 0), WCHAR(0));
    if (units > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text.data(), units);
    return text;
}

inline std::string narrow(std::basic_string_view<WCHAR> utf16)
{
    if (utf16.empty())
        return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), nullptr, 0, nullptr, nullptr);
    std::string text(size_t(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), int(utf16.size()), text.data(), bytes, nullptr, nullptr);
    return text;
}

// The units of `text` up to its first 0, at most `maxUnits` of them.
inline WString textOf(const WCHAR* text, size_t maxUnits)
{
    WString result;
    for (size_t i = 0; i < maxUnits && text[i] != 0; ++i)
        result.push_back(text[i]);
    return result;
}
