// The commands of prismend, one file each in this folder. Each declares its own options
// and arguments on the command line when it is made, and runs when the line names it;
// main.cpp makes every command of commandTable and runs the one parsed.
#pragma once

#include "host/session/module_host.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace prismend {

class Command {
public:
    virtual ~Command() = default;
    virtual bool parsed() const = 0;
    // The exit status; failures are thrown as UsageError or ModuleError.
    virtual int run(const ModuleOptions& module) = 0;
};

using CommandMaker = std::unique_ptr<Command> (*)(CLI::App& app);

std::unique_ptr<Command> makeListCommand(CLI::App& app);
std::unique_ptr<Command> makeApplyCommand(CLI::App& app);
std::unique_ptr<Command> makeSettingsCommand(CLI::App& app);
std::unique_ptr<Command> makeChartCommand(CLI::App& app);
std::unique_ptr<Command> makeSheetCommand(CLI::App& app);
std::unique_ptr<Command> makeCalibrateCommand(CLI::App& app);

// In the order that --help lists them.
inline constexpr CommandMaker commandTable[] = {makeListCommand,  makeApplyCommand, makeSettingsCommand,
                                                makeChartCommand, makeSheetCommand, makeCalibrateCommand};

} // namespace prismend
