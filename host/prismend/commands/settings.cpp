#include "host/prismend/commands/commands.h"
#include "host/prismend/commands/filter_setup.h"

#include <iostream>

namespace prismend {

int printSettings(const ModuleOptions& options, const FilterOptions& filter)
{
    ModuleHost host = loadModule(options);
    const auto session = host.open(host.find(filter.filter));
    configure(*session, filter);
    std::cout << session->settingsText() << std::flush;
    return 0;
}

} // namespace prismend
