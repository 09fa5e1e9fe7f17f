// prismend calibrate lens|vignetting: its command line and its run.
#pragma once

#include "host/session/module_host.h"

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace prismend {

class CalibrateCommand {
public:
    // Adds the command and its two forms to `app`; the options are kept here.
    explicit CalibrateCommand(CLI::App& app);
    CalibrateCommand(const CalibrateCommand&) = delete;
    CalibrateCommand& operator=(const CalibrateCommand&) = delete;

    bool parsed() const { return command->parsed(); }
    int run(const ModuleOptions& module) const;

private:
    CLI::App* command;
    CLI::App* lens;
    std::vector<std::string> inputs;
    std::string board = "10x7";
    int64_t clipFrames = 13; // frames of each clip
    std::string settingsFile; // empty: the settings text goes to standard output
    std::string reportFile;
};

} // namespace prismend
