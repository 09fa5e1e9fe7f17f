/*
 * Runs the calibrate command: loads pictures or clip frames, fits one filter's settings to them,
 * prints the figures and warnings, and writes the settings text and, if asked for, a report
 * picture. The constructor binds the command line to the members, and run reads them once parsing
 * is done. run checks the output targets first, then hands over to runLens or runVignetting. Both
 * take the settings text from the filter object they calibrated with, so it has to live until that
 * text is written.
 */
#include "host/calibrate/calibrate_command.h"

#include "host/calibrate/lens_calibration.h"
#include "host/calibrate/lens_report.h"
#include "host/calibrate/vignetting_calibration.h"
#include "host/calibrate/vignetting_report.h"
#include "host/files/output_file.h"
#include "host/files/output_paths.h"
#include "platform/path_text.h"
#include "host/pictures/picture_files.h"
#include "host/session/text.h"
#include "host/video/clip_frames.h"
#include "host/video/clip_probe.h"

#include <opencv2/core.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>

namespace prismend {

namespace {

std::string figure(const char* format, double value)
{
    // The format must hold exactly one conversion, for a double. A result longer than 47
    // characters is cut short.
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// A clip gives `clipFrames` of its frames, spread through it.
std::vector<NamedPicture> readPictures(const std::vector<std::string>& paths, int64_t clipFrames = 0)
{
    std::vector<NamedPicture> pictures;
    for (const std::string& path : paths) {
        const std::string name = textOf(pathOf(path).filename());
        // With clipFrames at 0, as runVignetting leaves it, no file is tested for being a clip:
        // each one goes to readPicture.
        if (clipFrames > 0 && video::isClip(pathOf(path))) {
            // Each frame becomes a picture of its own, named by file and frame number, so that the
            // table and the warnings can tell the frames of one clip apart.
            for (video::ClipFrame& frame : video::framesOfClip(pathOf(path), clipFrames))
                pictures.push_back({name + " frame " + std::to_string(frame.number), std::move(frame.frame)});
            continue;
        }
        pictures.push_back({name, readPicture(pathOf(path))});
    }
    return pictures;
}

// The figures go to stdout beside a settings file, else to stderr: stdout then holds the
// settings text alone, so that "> lens.txt" gives a file the filter loads.
std::ostream& figuresStream(const std::string& settingsFile) { return settingsFile.empty() ? std::cerr : std::cout; }

void writeSettings(const std::string& file, const std::string& text)
{
    // An empty name means standard output. The flush pushes the text out before a report is drawn.
    if (file.empty()) {
        std::cout << text << std::flush;
        return;
    }
    OutputFile output(pathOf(file));
    // A short write throws before commit, which is thus reached only once the stream has taken the
    // whole text.
    if (std::fwrite(text.data(), 1, text.size(), output.stream()) != text.size())
        throw UsageError("cannot write " + file);
    output.commit();
}

// Returns 0 even when pictures were skipped or warnings printed; failures leave as exceptions. The
// filter is passed to calibrateLens and asked for its settings text only at the end.
int runLens(const ModuleOptions& module, const std::vector<std::string>& inputs, const BoardSize& board,
            const std::string& settingsFile, const std::string& reportFile, int64_t clipFrames)
{
    ModuleFilter filter(module, "PerspectiveDistortion");
    std::ostream& figures = figuresStream(settingsFile);
    const LensCalibration calibration = calibrateLens(filter, readPictures(inputs, clipFrames), board);

    // The width of the heading "picture", so that the columns line up even when all names are
    // shorter.
    size_t nameWidth = 7;
    for (const LensPictureResult& result : calibration.pictures)
        nameWidth = std::max(nameWidth, displayWidth(result.name));
    figures << padded("picture", nameWidth) << "  line error before  after\n";
    for (const LensPictureResult& result : calibration.pictures) {
        // The cases are tested in this order because a picture without a board has only a reason
        // to show, and errorAfter may be empty even where a board was found. The 19 is the width
        // of "line error before" (17) and two spaces, which puts the last column under "after".
        figures << padded(result.name, nameWidth) << "  ";
        if (!result.boardFound)
            figures << result.skipReason << ": skipped\n";
        else if (result.croppedOut)
            figures << padded(figure("%.3f px", result.errorBefore), 19) << "pushed out of the frame by the crop\n";
        else
            figures << padded(figure("%.3f px", result.errorBefore), 19)
                      << (result.errorAfter ? figure("%.3f px", *result.errorAfter) : "board lost by the correction")
                      << "\n";
    }
    // Without a measured picture there is no mean to show, and the line is left out.
    if (calibration.measured > 0)
        figures << padded("mean", nameWidth) << "  " << padded(figure("%.3f px", calibration.meanBefore), 19)
                  << figure("%.3f px", calibration.meanAfter) << "  (the same " << calibration.measured
                  << " picture(s) before and after)\n";
    const FrameCoverage& coverage = calibration.coverage;
    // Reach and corners are fractions of 1: 0.82 is printed as 82 %.
    figures << "coverage: the boards reach " << figure("%.0f %%", coverage.reach() * 100)
              << " of the half-diagonal (";
    for (size_t i = 0; i < 4; ++i)
        figures << (i ? ", " : "") << FrameCoverage::names[i] << " " << figure("%.0f %%", coverage.corners[i] * 100);
    figures << ")\n";

    const LensSettings& s = calibration.fit.settings;
    figures << "Strength " << s.strength << ", XOffset " << figure("%.4f", s.xOffset) << ", YOffset "
              << figure("%.4f", s.yOffset) << " (crop: " << figure("%.1f %%", calibration.lostShare * 100)
              << " of the picture lost; fitted line error " << figure("%.3f px", calibration.fit.lineError) << ", "
              << calibration.fit.evaluations << " evaluations)\n";
    // Notes and warnings go to stderr whatever figuresStream chose, so they can't mix with
    // settings text on stdout.
    for (const std::string& note : calibration.fit.notes)
        std::cerr << "prismend: note: " << note << "\n";
    // Pointers, because a braced list of the vectors themselves would copy both.
    for (const std::vector<std::string>* warnings : {&calibration.warnings, &calibration.fit.warnings})
        for (const std::string& warning : *warnings)
            std::cerr << "prismend: warning: " << warning << "\n";
    if (!calibration.croppedOut.empty()) {
        std::string names;
        // The separator goes before each name but the first: "a.png, b.png".
        for (const std::string& name : calibration.croppedOut)
            names += (names.empty() ? "" : ", ") + name;
        std::cerr << "prismend: warning: the correction's crop pushes the board of " << calibration.croppedOut.size()
                  << " picture(s) out of the frame (" << names
                  << "): they are left out of the fit and the figures; boards farther from the frame edge would "
                     "be kept\n";
    }
    if (calibration.notFoundAfter) {
        std::string names;
        for (const std::string& name : calibration.lostBoards)
            names += (names.empty() ? "" : ", ") + name;
        std::cerr << "prismend: warning: the correction lost the board of " << calibration.notFoundAfter
                  << " picture(s) (" << names << "), so the figures leave them out\n";
    }

    // The settings are written before the report is drawn, so a report that fails comes too late
    // to hold them back.
    writeSettings(settingsFile, filter.settingsText());
    if (!reportFile.empty())
        writePicture(pathOf(reportFile), drawLensReport(calibration));
    return 0;
}

// Takes the same steps as runLens, but reads its inputs as pictures alone and has no board to
// parse.
int runVignetting(const ModuleOptions& module, const std::vector<std::string>& inputs, const std::string& settingsFile,
                  const std::string& reportFile)
{
    ModuleFilter filter(module, "Vignetting");
    std::ostream& figures = figuresStream(settingsFile);
    const VignettingCalibration calibration = calibrateVignetting(filter, readPictures(inputs));
    // stdOverMean is a fraction, shown in percent: 0.0123 gives "1.23 %". The corner/centre ratio
    // is printed as it is.
    const auto line = [&figures](const char* what, const Flatness& f) {
        figures << what << figure("std/mean %.2f %%", f.stdOverMean * 100) << ", corner/centre "
                  << figure("%.3f", f.cornerToCentre) << "\n";
    };
    line("before: ", calibration.before);
    line("after:  ", calibration.after);
    // The settings shown are those in stored, not those in fit, which gives only the evaluation
    // count here.
    const VignettingSettings& s = calibration.stored;
    figures << "Amount " << figure("%.4f", s.amount) << ", Power " << figure("%.4f", s.power) << ", Inner Offset "
              << figure("%.4f", s.innerOffset) << ", Outer Offset " << figure("%.4f", s.outerOffset) << " ("
              << calibration.fit.evaluations << " evaluations)\n";
    for (const std::string& warning : calibration.warnings)
        std::cerr << "prismend: warning: " << warning << "\n";

    writeSettings(settingsFile, filter.settingsText());
    if (!reportFile.empty())
        writePicture(pathOf(reportFile), drawVignettingReport(calibration));
    return 0;
}

} // namespace

// CLI11 keeps references to the members bound here and fills them while parsing, so this object
// must stay in place until the parse is over; the deleted copy operations help to ensure that.
CalibrateCommand::CalibrateCommand(CLI::App& app)
{
    command = app.add_subcommand("calibrate", "Fits a filter's settings to pictures and writes its settings text");
    // Exactly one form must be given. This is what lets both forms share settingsFile, reportFile
    // and inputs, and lets run take vignetting for granted when lens was not parsed.
    command->require_subcommand(1);
    lens = command->add_subcommand("lens", "PerspectiveDistortion from pictures of a chessboard");
    CLI::App* vignetting = command->add_subcommand("vignetting", "Vignetting from pictures of an evenly lit surface");
    for (CLI::App* form : {lens, vignetting}) {
        form->add_option("-o,--output", settingsFile, "The settings text to write (default: standard output)");
        form->add_option("--report", reportFile, "A PNG picture of the result");
    }
    lens->add_option("PICTURE", inputs, "PNG pictures of the chessboard, or clips of it")->required();
    // The range keeps out 0, which would switch off the clip handling in readPictures. The default
    // is captured for the help text from the member's initial value.
    lens->add_option("--frames", clipFrames, "How many frames of each clip, spread through it")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    lens->add_option("--board", board, "The board's squares, COLSxROWS")->capture_default_str();
    vignetting->add_option("FLATFIELD", inputs, "PNG pictures of an evenly lit surface, averaged")->required();
}

int CalibrateCommand::run(const ModuleOptions& module) const
{
    // Only files that were named count as targets: an empty name stands for standard output or for
    // no report.
    std::vector<std::filesystem::path> targets;
    for (const std::string& file : {settingsFile, reportFile})
        if (!file.empty())
            targets.push_back(pathOf(file));
    // All checks of the targets come before the first picture is read, so a target they reject
    // costs no calibration.
    refuseInputsAsOutputs(targets, inputs);
    refuseSameTargetTwice(targets);
    for (const std::filesystem::path& target : targets)
        OutputFile::check(target);
    try {
        // parseBoardSize runs before runLens is entered, so a malformed --board throws before the
        // filter is loaded or a picture read.
        if (lens->parsed())
            return runLens(module, inputs, parseBoardSize(board), settingsFile, reportFile, clipFrames);
        return runVignetting(module, inputs, settingsFile, reportFile);
    } catch (const cv::Exception& error) {
        // Only OpenCV's exceptions become exit code 1 here; others, such as UsageError, pass on to
        // the caller.
        std::cerr << "prismend: OpenCV failed: " << error.what() << "\n";
        return 1;
    }
}

} // namespace prismend
