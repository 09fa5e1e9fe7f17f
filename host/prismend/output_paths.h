// Where the results of `apply` go: one input and a file name, or inputs into a folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace prismend {

// One target per input, in order. Throws UsageError when they cannot be told apart
// or `output` cannot be what the inputs need.
std::vector<std::filesystem::path> outputPaths(const std::vector<std::string>& inputs, const std::string& output);

// Creates the folder that several inputs go into, when it does not exist yet.
void prepareOutputFolder(const std::vector<std::string>& inputs, const std::string& output);

} // namespace prismend
