// The command line as UTF-8 text, and standard streams that pass bytes unchanged.
#pragma once

#include <string>
#include <vector>

namespace prismend {

// argv itself natively; on Windows the wide command line, converted, so that any file
// name reaches the commands.
std::vector<std::string> programArguments(int argc, char** argv);

} // namespace prismend
