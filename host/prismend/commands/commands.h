// The commands of prismend, each given its parsed command line; main.cpp parses and
// dispatches. One file per command in this folder.
#pragma once

#include "host/prismend/commands/batch_options.h"

#include <string>
#include <vector>

namespace prismend {

struct ModuleOptions {
    std::string path;     // empty: the module beside the program
    std::string language; // empty: the environment's
};

struct FilterOptions {
    std::string filter;
    std::vector<std::string> assignments; // NAME=VALUE
    std::string settingsFile;             // empty: none
    bool allowOutOfRange = false;         // values outside their _Min/_Max range are refused
};

int listFilters(const ModuleOptions& module, bool withParameters);
int applyFilter(const ModuleOptions& module, const FilterOptions& filter, const std::vector<std::string>& inputs,
                const std::string& output, const BatchOptions& batch = {});
int printSettings(const ModuleOptions& module, const FilterOptions& filter);
int writeChart(const std::string& output, const std::string& size, const std::string& format);
// Each picture with a caption under it: the i-th --caption, else its file name.
int writeSheet(const std::string& output, const std::vector<std::string>& inputs,
               const std::vector<std::string>& captions, int columns);

} // namespace prismend
