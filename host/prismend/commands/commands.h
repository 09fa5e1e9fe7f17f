// The commands of prismend, each given its parsed command line; main.cpp parses and
// dispatches. One file per command in this folder.
#pragma once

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
                const std::string& output);
int printSettings(const ModuleOptions& module, const FilterOptions& filter);
int writeChart(const std::string& output, const std::string& size, const std::string& format);
int writeSheet(const std::string& output, const std::vector<std::string>& inputs, int columns);

} // namespace prismend
