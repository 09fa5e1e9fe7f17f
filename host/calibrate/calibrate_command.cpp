#include "host/calibrate/calibrate_command.h"

#include "host/calibrate/lens_calibration.h"
#include "host/calibrate/lens_report.h"
#include "host/calibrate/vignetting_calibration.h"
#include "host/calibrate/vignetting_report.h"
#include "host/files/output_file.h"
#include "platform/path_text.h"
#include "host/pictures/picture_files.h"
#include "host/session/text.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace prismend {

namespace {

std::string figure(const char* format, double value)
{
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::vector<NamedPicture> readPictures(const std::vector<std::string>& paths)
{
    std::vector<NamedPicture> pictures;
    for (const std::string& path : paths)
        pictures.push_back({textOf(pathOf(path).filename()), readPicture(pathOf(path))});
    return pictures;
}

// The figures go to stdout beside a settings file, else to stderr: stdout then holds the
// settings text alone, so that "> lens.txt" gives a file the filter loads.
std::ostream& figuresStream(const std::string& settingsFile) { return settingsFile.empty() ? std::cerr : std::cout; }

void writeSettings(const std::string& file, const std::string& text)
{
    if (file.empty()) {
        std::cout << text << std::flush;
        return;
    }
    OutputFile output(pathOf(file));
    if (std::fwrite(text.data(), 1, text.size(), output.stream()) != text.size())
        throw UsageError("cannot write " + file);
    output.commit();
}

int runLens(const ModuleOptions& module, const std::vector<std::string>& inputs, const BoardSize& board,
            const std::string& settingsFile, const std::string& reportFile)
{
    ModuleFilter filter(module, "PerspectiveDistortion");
    std::ostream& figures = figuresStream(settingsFile);
    const LensCalibration calibration = calibrateLens(filter, readPictures(inputs), board);

    size_t nameWidth = 7;
    for (const LensPictureResult& result : calibration.pictures)
        nameWidth = std::max(nameWidth, displayWidth(result.name));
    figures << padded("picture", nameWidth) << "  line error before  after             lost at the edges\n";
    for (const LensPictureResult& result : calibration.pictures) {
        figures << padded(result.name, nameWidth) << "  ";
        if (!result.boardFound)
            figures << "no board of " << board.text() << " squares found: skipped\n";
        else
            figures << padded(figure("%.3f px", result.errorBefore), 19)
                      << padded(result.errorAfter ? figure("%.3f px", *result.errorAfter) : "board not found", 18)
                      << figure("%.1f %%", result.lostShare * 100) << "\n";
    }
    if (calibration.measured > 0)
        figures << padded("mean", nameWidth) << "  " << padded(figure("%.3f px", calibration.meanBefore), 19)
                  << figure("%.3f px", calibration.meanAfter) << "\n";

    const LensSettings& s = calibration.fit.settings;
    figures << "Strength " << s.strength << ", XOffset " << figure("%.4f", s.xOffset) << ", YOffset "
              << figure("%.4f", s.yOffset) << " (fitted line error " << figure("%.3f px", calibration.fit.lineError)
              << ", " << calibration.fit.evaluations << " evaluations)\n";
    if (calibration.notFoundAfter)
        std::cerr << "prismend: warning: the board was not found again in " << calibration.notFoundAfter
                  << " corrected picture(s), so the figures leave them out\n";

    writeSettings(settingsFile, filter.settingsText());
    if (!reportFile.empty())
        writePicture(pathOf(reportFile), drawLensReport(calibration));
    return 0;
}

int runVignetting(const ModuleOptions& module, const std::vector<std::string>& inputs, const std::string& settingsFile,
                  const std::string& reportFile)
{
    ModuleFilter filter(module, "Vignetting");
    std::ostream& figures = figuresStream(settingsFile);
    const VignettingCalibration calibration = calibrateVignetting(filter, readPictures(inputs));
    const auto line = [&figures](const char* what, const Flatness& f) {
        figures << what << figure("std/mean %.2f %%", f.stdOverMean * 100) << ", corner/centre "
                  << figure("%.3f", f.cornerToCentre) << "\n";
    };
    line("before: ", calibration.before);
    line("after:  ", calibration.after);
    const VignettingSettings& s = calibration.stored;
    figures << "Amount " << figure("%.4f", s.amount) << ", Power " << figure("%.4f", s.power) << ", Inner Offset "
              << figure("%.4f", s.innerOffset) << ", Outer Offset " << figure("%.4f", s.outerOffset) << " ("
              << calibration.fit.evaluations << " evaluations)\n";

    writeSettings(settingsFile, filter.settingsText());
    if (!reportFile.empty())
        writePicture(pathOf(reportFile), drawVignettingReport(calibration));
    return 0;
}

} // namespace

CalibrateCommand::CalibrateCommand(CLI::App& app)
{
    command = app.add_subcommand("calibrate", "Fits a filter's settings to pictures and writes its settings text");
    command->require_subcommand(1);
    lens = command->add_subcommand("lens", "PerspectiveDistortion from pictures of a chessboard");
    CLI::App* vignetting = command->add_subcommand("vignetting", "Vignetting from pictures of an evenly lit surface");
    for (CLI::App* form : {lens, vignetting}) {
        form->add_option("-o,--output", settingsFile, "The settings text to write (default: standard output)");
        form->add_option("--report", reportFile, "A PNG picture of the result");
    }
    lens->add_option("PICTURE", inputs, "PNG pictures of the chessboard")->required();
    lens->add_option("--board", board, "The board's squares, COLSxROWS")->capture_default_str();
    vignetting->add_option("FLATFIELD", inputs, "PNG pictures of an evenly lit surface, averaged")->required();
}

int CalibrateCommand::run(const ModuleOptions& module) const
{
    try {
        if (lens->parsed())
            return runLens(module, inputs, parseBoardSize(board), settingsFile, reportFile);
        return runVignetting(module, inputs, settingsFile, reportFile);
    } catch (const cv::Exception& error) {
        std::cerr << "prismend: OpenCV failed: " << error.what() << "\n";
        return 1;
    }
}

} // namespace prismend
