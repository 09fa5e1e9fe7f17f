// prismend: a command-line host for Prismend modules. It loads a built module through
// its export, as the video-capture host does, and runs its filters on PNG, JPEG and TIFF pictures.
#include "host/calibrate/calibrate_command.h"
#include "host/calibrate/board_chart_command.h"
#include "host/prismend/commands/commands.h"
#include "host/session/errors.h"
#include "host/prismend/program_arguments.h"
#include "host/prismend/parse_errors.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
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

    const auto addFilterOptions = [](CLI::App* command, FilterOptions& filter) {
        command->add_option("FILTER", filter.filter, "The filter: its display name or identifier")->required();
        command->add_option("-s,--set", filter.assignments, "A parameter value, NAME=VALUE (repeatable)")
            ->allow_extra_args(false);
        command->add_option("--settings", filter.settingsFile, "A settings text to restore first");
        command->add_flag("--allow-out-of-range", filter.allowOutOfRange,
                          "Set values outside the range that the filter reports");
    };

    CLI::App* list = app.add_subcommand("list", "The filters of the module, in the factory's order");
    bool withParameters = false;
    list->add_flag("--params", withParameters, "Each parameter with its kind, value and range");

    CLI::App* apply = app.add_subcommand("apply", "Runs a filter on pictures");
    FilterOptions applyOptions;
    std::vector<std::string> inputs;
    std::string output;
    addFilterOptions(apply, applyOptions);
    apply->add_option("INPUT", inputs, "Pictures (PNG, JPEG, TIFF); several are a sequence")->required();
    apply
        ->add_option("-o,--output", output,
                     "The output file (TIFF if named .tif or .tiff, else PNG), - for standard output, or a folder "
                     "(several inputs)")
        ->required();
    BatchOptions batchOptions;
    addBatchOptions(apply, batchOptions);

    CLI::App* settings = app.add_subcommand("settings", "Prints the settings text of a filter");
    FilterOptions settingsOptions;
    addFilterOptions(settings, settingsOptions);

    CLI::App* chart = app.add_subcommand("chart", "Writes a test chart");
    std::string chartFile, size = "640x480", format = "rgb24", board;
    chart
        ->add_option("OUT", chartFile,
                     "The file to write (TIFF if named .tif or .tiff, else PNG), - for standard output")
        ->required();
    chart->add_option("--board", board, "A chessboard of COLSxROWS squares, for calibrate lens");
    chart->add_option("--size", size, "WIDTHxHEIGHT")->capture_default_str();
    chart->add_option("--format", format, "y800, y16, rgb24 or rgb32")
        ->check(CLI::IsMember({"y800", "y16", "rgb24", "rgb32"}, CLI::ignore_case))
        ->capture_default_str();

    CLI::App* sheet = app.add_subcommand("sheet", "Puts pictures side by side on one sheet");
    std::string sheetFile;
    std::vector<std::string> sheetInputs;
    std::vector<std::string> captions;
    int columns = 4;
    sheet
        ->add_option("OUT", sheetFile,
                     "The file to write (TIFF if named .tif or .tiff, else PNG), - for standard output")
        ->required();
    sheet->add_option("INPUT", sheetInputs, "Pictures (PNG, JPEG, TIFF), row by row")->required();
    sheet->add_option("--caption", captions, "The caption under the next picture (repeatable; default: its file name)")
        ->allow_extra_args(false);
    sheet->add_option("--columns", columns, "Pictures per row")->check(CLI::Range(1, 64))->capture_default_str();

    const CalibrateCommand calibrate(app);

    std::vector<std::string> arguments = programArguments(argc, argv);
    arguments.erase(arguments.begin());
    try {
        app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend())); // CLI11 takes them last first
    } catch (const CLI::ParseError& error) {
        return reportParseError(app, error, arguments);
    }

    try {
        if (list->parsed())
            return listFilters(module, withParameters);
        if (apply->parsed())
            return applyFilter(module, applyOptions, inputs, output, batchOptions);
        if (settings->parsed())
            return printSettings(module, settingsOptions);
        if (chart->parsed() && !board.empty())
            return writeBoardChart(chartFile, board, size, format);
        if (chart->parsed())
            return writeChart(chartFile, size, format);
        if (calibrate.parsed())
            return calibrate.run(module);
        return writeSheet(sheetFile, sheetInputs, captions, columns);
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
