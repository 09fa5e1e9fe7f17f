// prismend: a command-line host for Prismend modules. It loads a built module through
// its export, as the video-capture host does, and runs its filters on PNG, JPEG and TIFF pictures.
#include "host/prismend/commands/commands.h"
#include "host/prismend/program_arguments.h"
#include "host/prismend/parse_errors.h"
#include "host/session/errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>

int main(int argc, char** argv)
{
    using namespace prismend;

    CLI::App app{"Runs the filters of a Prismend module on pictures, as the video-capture host does.", "prismend"};
    app.require_subcommand(1);
    app.allow_windows_style_options(false); // file names may start with a slash
    app.fallthrough();                      // --lang and --module may follow the command
    app.set_version_flag("--version", "prismend " PRISMEND_VERSION);

    ModuleOptions module;
    app.add_option("--lang", module.language, "Language of the module's names")
        ->check(CLI::IsMember({"de", "en", "fr", "ja", "ru"}));
    app.add_option("--module", module.path, "The module to load (default: " PRISMEND_MODULE_FILE " beside prismend)");

    std::vector<std::unique_ptr<Command>> commands;
    for (const CommandMaker make : commandTable)
        commands.push_back(make(app));

    std::vector<std::string> arguments = programArguments(argc, argv);
    arguments.erase(arguments.begin());
    try {
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend())); // CLI11 takes them last first
    } catch (const CLI::ParseError& error) {
        return reportParseError(app, error, arguments);
    }

    try {
        for (const auto& command : commands)
            if (command->parsed())
                return command->run(module);
        return 2; // CLI11 requires one command
    } catch (const UsageError& error) {
        std::cerr << "prismend: " << error.what() << "\n";
        return 2;
    } catch (const ModuleError& error) {
        std::cerr << "prismend: " << error.what() << "\n";
        return 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "prismend: out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "prismend: the module failed: " << error.what() << "\n";
        return 1;
    }
}
