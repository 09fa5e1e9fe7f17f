// Where results go. `-o` with one input names a file, standard output ("-"), or a
// folder (an existing one, or any name ending in '/'); with several inputs it must be
// a folder, which is created when missing unless its name reads as a file's; a name
// ending in '/' is a folder, created when missing, for one input too.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace prismend {

// One target per input, in order; nothing is created. Throws UsageError when the
// targets cannot be told apart or `output` cannot be what the inputs need.
// In a folder a result keeps its input's name where `keepsName` takes it, else the name
// with the extension .png; standard input ("-") is stdin.png.
std::vector<std::filesystem::path> outputPaths(const std::vector<std::string>& inputs, const std::string& output,
                                               const std::function<bool(const std::filesystem::path&)>& keepsName = {});

// Creates the folder that several inputs, or a name ending in '/', go into, when it
// does not exist yet.
void prepareOutputFolder(const std::vector<std::string>& inputs, const std::string& output);

// UsageError when a target is the same file as one of the inputs, by any spelling or
// link; to be asked before anything is read.
void refuseInputsAsOutputs(const std::vector<std::filesystem::path>& targets, const std::vector<std::string>& inputs);

// UsageError when two targets are the same file, by any spelling or link, whether it
// exists or not; to be asked before anything is read.
void refuseSameTargetTwice(const std::vector<std::filesystem::path>& targets);

} // namespace prismend
