// Helpers of the platform tests: which layer they exercise, and readable wide text.
#pragma once

#include "platform/platform.h"

#include <cstdio>
#include <string>

// The native build tests our own layer; the Windows build, under Wine, the real
// system DLLs. Cases where we deliberately answer otherwise than Wine run natively only.
#ifdef _WIN32
inline constexpr bool testingNativeLayer = false;
#else
inline constexpr bool testingNativeLayer = true;
#endif

// Printable ASCII as it is, everything else as \uXXXX, in quotes.
inline std::string readable(const WCHAR* text, size_t length)
{
    std::string result = "\"";
    for (size_t i = 0; i < length; ++i) {
        const unsigned c = static_cast<uint16_t>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            result += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            result += escaped;
        }
    }
    return result + "\"";
}

inline std::string readable(const WString& text) { return readable(text.data(), text.size()); }

inline std::string hexCode(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}
