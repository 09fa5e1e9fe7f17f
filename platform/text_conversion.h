// UTF-8 and UTF-16 through the platform's code page 65001.
#pragma once

#include "platform/platform.h"

#include <string>
#include <string_view>

using WStringView = std::basic_string_view<WCHAR>;

std::string utf8FromUtf16(WStringView text);
WString utf16FromUtf8(std::string_view text);
