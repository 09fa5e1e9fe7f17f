// The Windows tool is built without OpenCV: calibrate and chessboard charts say so.
#include "host/calibrate/calibrate_command.h"
#include "host/calibrate/board_chart_command.h"

#include <iostream>

namespace prismend {

namespace {

int unavailable(const char* what)
{
    std::cerr << "prismend: " << what << " needs OpenCV, which the Windows tool lacks; use the Linux tool\n";
    return 2;
}

} // namespace

CalibrateCommand::CalibrateCommand(CLI::App& app)
{
    command = app.add_subcommand("calibrate", "Fits filter settings from pictures (not in the Windows tool)");
    command->require_subcommand(1);
    // Whatever follows either form, the answer is the same.
    lens = command->add_subcommand("lens", "Not in the Windows tool");
    CLI::App* vignetting = command->add_subcommand("vignetting", "Not in the Windows tool");
    for (CLI::App* form : {lens, vignetting})
        form->fallthrough(false)->allow_extras()->prefix_command();
}

int CalibrateCommand::run(const ModuleOptions&) const { return unavailable("calibrate"); }

int writeBoardChart(const std::string&, const std::string&, const std::string&, const std::string&)
{
    return unavailable("a chessboard chart");
}

} // namespace prismend
