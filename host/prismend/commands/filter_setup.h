// What the filter commands share: the options that name a filter and its values, and a
// filter session given the settings file and the NAME=VALUE assignments.
#pragma once

#include "host/session/module_host.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace prismend {

struct FilterOptions {
    std::string filter;
    std::vector<std::string> assignments; // NAME=VALUE
    std::string settingsFile;             // empty: none
    bool allowOutOfRange = false;         // values outside their _Min/_Max range are refused
};

// FILTER, -s/--set, --settings and --allow-out-of-range.
void addFilterOptions(CLI::App& command, FilterOptions& filter);

// Restores the settings file (in any of the module's languages) in `session`, an object of
// the entry's filter, then writes NAME=VALUE in the order given.
void configure(ModuleHost& host, const FilterEntry& entry, FilterSession& session, const FilterOptions& options);

} // namespace prismend
