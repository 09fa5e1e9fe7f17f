// Text as the hosts hold it: UTF-8 for the user (command lines, terminals, files),
// UTF-16 at the module's interfaces; names as the module's names are compared.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>
#include <vector>

namespace prismend {

std::u16string toUtf16(std::string_view text);
std::string toUtf8(std::u16string_view text);

inline const WCHAR* wide(const std::u16string& text) { return reinterpret_cast<const WCHAR*>(text.c_str()); }
// A zero-terminated UTF-16 text of the module, up to `maxUnits` code units.
std::u16string fromWide(const WCHAR* text, size_t maxUnits = std::u16string::npos);

std::string withoutBlanks(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Columns the text takes on a terminal (East Asian wide characters count two).
size_t displayWidth(std::string_view utf8);
std::string padded(std::string_view utf8, size_t width);

// "a, b and c".
std::string listText(const std::vector<std::string>& items);
std::string inQuotes(std::string_view text);

} // namespace prismend
