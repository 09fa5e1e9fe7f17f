// What the filter commands share: the module loaded as the options say, and a filter
// session given the settings file and the NAME=VALUE assignments.
#pragma once

#include "host/prismend/commands/commands.h"
#include "host/session/module_host.h"

namespace prismend {

ModuleHost loadModule(const ModuleOptions& options);

// Restores the settings file, then writes NAME=VALUE in the order given.
void configure(FilterSession& session, const FilterOptions& options);

} // namespace prismend
