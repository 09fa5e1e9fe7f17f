// File names as the command line and the messages hold them: UTF-8 text. A path made
// from a plain std::string would read its bytes in the system's narrow encoding (on
// Windows the ANSI code page), so every path the host makes from text, or prints, goes
// through these two; natively the bytes pass unchanged.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace prismend {

inline std::filesystem::path pathOf(std::string_view utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string textOf(const std::filesystem::path& path)
{
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

} // namespace prismend
