/*
 * Binds the options shared by the filter commands to one FilterOptions, then applies them to an
 * open session: the settings text first and the assignments after it, so a -s value replaces what
 * the text restored.
 */
#include "host/prismend/commands/filter_setup.h"

#include "host/prismend/commands/parameter_values.h"
#include "host/session/settings_file.h"

namespace prismend {

void addFilterOptions(CLI::App& command, FilterOptions& filter)
{
    command.add_option("FILTER", filter.filter, "The filter: its display name or identifier")->required();
    // A vector option would otherwise take every word that follows: in `-s A=1 FILTER` the
    // filter's name would be read as a second assignment.
    command.add_option("-s,--set", filter.assignments, "A parameter value, NAME=VALUE (repeatable)")
        ->allow_extra_args(false);
    command.add_option("--settings", filter.settingsFile, "A settings text to restore first");
    command.add_flag("--allow-out-of-range", filter.allowOutOfRange,
                     "Set values outside the range that the filter reports");
}

void configure(ModuleHost& host, const FilterEntry& entry, FilterSession& session, const FilterOptions& options)
{
    if (!options.settingsFile.empty())
        host.restoreSettings(session, entry, readSettingsFile(options.settingsFile), options.settingsFile);
    setValues(session, options.assignments, options.allowOutOfRange);
}

} // namespace prismend
