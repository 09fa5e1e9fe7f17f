// A settings text as a user keeps it in a file, and in the form the module reads.
#pragma once

#include <string>
#include <vector>

namespace prismend {

// UTF-8 without NUL bytes, or a UsageError that names the first line that is not.
std::string readSettingsFile(const std::string& path);

// Without a byte-order mark, and with line feeds only (the module takes a carriage
// return as part of the line), as FilterSession::restoreSettings hands it over.
std::string normalisedSettingsText(const std::string& text);

// The lines of a normalised text: three to a record, name, keyword and value.
std::vector<std::string> settingsLines(const std::string& text);

} // namespace prismend
