// prismend settings FILTER: the settings text after the settings file and the values.
#include "host/prismend/commands/commands.h"
#include "host/prismend/commands/filter_setup.h"

#include <iostream>

namespace prismend {

namespace {

// Nothing is printed until the settings file and all the values have been applied, so when a value
// is refused standard output stays empty.
class SettingsCommand final : public Command {
public:
    explicit SettingsCommand(CLI::App& app)
            : line(app.add_subcommand("settings", "Prints the settings text of a filter"))
    {
        // The options write into the member `filter` during parsing, so the command must not move
        // after this; makeSettingsCommand creates it on the heap.
        addFilterOptions(*line, filter);
    }

    bool parsed() const override { return line->parsed(); }

    int run(const ModuleOptions& module) override
    {
        // Declared before the session, so that it is destroyed after it.
        ModuleHost host(module);
        const FilterEntry& entry = host.find(filter.filter);
        const auto session = host.open(entry);
        configure(host, entry, *session, filter);
        std::cout << session->settingsText() << std::flush;
        return 0;
    }

private:
    CLI::App* line;
    FilterOptions filter;
};

} // namespace

std::unique_ptr<Command> makeSettingsCommand(CLI::App& app) { return std::make_unique<SettingsCommand>(app); }

} // namespace prismend
