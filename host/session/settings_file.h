// A settings text from a file: UTF-8 without NUL bytes, or a UsageError that names the
// first line that is not.
#pragma once

#include <string>

namespace prismend {

std::string readSettingsFile(const std::string& path);

} // namespace prismend
