// prismend calibrate lens|vignetting: the calibration's own command line and run
// (host/calibrate/), in the table of commands.
#include "host/calibrate/calibrate_command.h"
#include "host/prismend/commands/commands.h"

namespace prismend {

namespace {

class CalibrateEntry final : public Command {
public:
    explicit CalibrateEntry(CLI::App& app) : command(app) {}
    bool parsed() const override { return command.parsed(); }
    int run(const ModuleOptions& module) override { return command.run(module); }

private:
    CalibrateCommand command;
};

} // namespace

std::unique_ptr<Command> makeCalibrateCommand(CLI::App& app) { return std::make_unique<CalibrateEntry>(app); }

} // namespace prismend
