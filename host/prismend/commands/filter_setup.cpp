#include "host/prismend/commands/filter_setup.h"

#include "host/prismend/commands/parameter_values.h"
#include "host/session/settings_file.h"

namespace prismend {

ModuleHost loadModule(const ModuleOptions& options)
{
    return ModuleHost(options.path.empty() ? ModuleHost::defaultModulePath() : options.path, options.language);
}

void configure(FilterSession& session, const FilterOptions& options)
{
    if (!options.settingsFile.empty())
        session.restoreSettings(readSettingsFile(options.settingsFile), options.settingsFile);
    setValues(session, options.assignments, options.allowOutOfRange);
}

} // namespace prismend
