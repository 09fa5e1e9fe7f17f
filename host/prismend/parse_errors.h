// The command line's errors as prismend reports them: "prismend: MESSAGE" on stderr, an
// unknown command or option named with the closest known one. Help and --version go
// to stdout as CLI11 writes them.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace prismend {

// Returns the exit status: 0 for help and version, else 2. `arguments` in their order.
int reportParseError(CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments);

// The known word closest to `word` by edit distance (letters compared in any case), or
// empty when none is near enough to be what was meant.
std::string closestWord(const std::string& word, const std::vector<std::string>& known);

} // namespace prismend
