/*
 * Each conversion calls the system twice, first to measure and then to fill a string of that size.
 * Empty text, text longer than INT_MAX units and a failed conversion all give an empty string.
 */
#include "platform/text_conversion.h"

#include <climits>

std::string utf8FromUtf16(WStringView text)
{
    // The system takes an int length and treats zero as an error.
    if (text.empty() || text.size() > size_t(INT_MAX))
        return {};
    const int length = int(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return {};
    std::string result(size_t(needed), '\0');
    const int written = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), needed, nullptr, nullptr);
    result.resize(written > 0 ? size_t(written) : 0);
    return result;
}

WString utf16FromUtf8(std::string_view text)
{
    if (text.empty() || text.size() > size_t(INT_MAX))
        return {};
    const int length = int(text.size());
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return {};
    WString result(size_t(needed), WCHAR(0));
    // Writes no terminator, since the length was passed.
    const int written = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), needed);
    result.resize(written > 0 ? size_t(written) : 0);
    return result;
}
