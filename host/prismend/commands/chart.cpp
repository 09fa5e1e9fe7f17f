// prismend chart OUT [--size WxH] [--format F] [--board COLSxROWS]: a test chart, or a
// chessboard to calibrate a lens with.
#include "host/calibrate/board_chart_command.h"
#include "host/pictures/chart.h"
#include "host/pictures/picture_files.h"
#include "host/prismend/commands/commands.h"
#include "host/session/errors.h"
#include "host/session/text.h"
#include "platform/path_text.h"

#include <charconv>

namespace prismend {

namespace {

// Checks both texts before the output is touched and throws UsageError if either is bad.
int writeChart(const std::string& output, const std::string& size, const std::string& formatText)
{
    int32_t width = 0, height = 0;
    const size_t x = size.find('x');
    // Succeeds only if the number fills the whole text, so empty text, trailing characters and
    // values too large for int32_t are refused.
    const auto parse = [](std::string_view text, int32_t& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    // "640x480" splits at index 3 into 640 and 480. "640x480x2" splits at the first x too, and
    // "480x2" then fails to parse. The range tests come last, when both numbers are known to be
    // parsed.
    if (x == std::string::npos || !parse(std::string_view(size).substr(0, x), width) ||
        !parse(std::string_view(size).substr(x + 1), height) || width < 16 || height < 16 || width > 16384 ||
        height > 16384)
        throw UsageError("--size " + inQuotes(size) + ": expected WIDTHxHEIGHT, each 16 to 16384");
    const std::optional<PixelFormat> format = parseFormatName(formatText);
    if (!format)
        throw UsageError("--format " + inQuotes(formatText) + ": expected y800, y16, rgb24 or rgb32");
    writePicture(pathOf(output), makeChart(*format, width, height));
    return 0;
}

// CLI11 keeps references to the members bound here, so the object must stay at one address;
// makeChartCommand creates it on the heap.
class ChartCommand final : public Command {
public:
    explicit ChartCommand(CLI::App& app) : line(app.add_subcommand("chart", "Writes a test chart"))
    {
        line->add_option("OUT", file,
                         "The file to write (TIFF if named .tif or .tiff, else PNG), - for standard output")
            ->required();
        line->add_option("--board", board, "A chessboard of COLSxROWS squares, for calibrate lens");
        line->add_option("--size", size, "WIDTHxHEIGHT")->capture_default_str();
        // The check ignores case but does not rewrite the value, so "RGB24" reaches run as typed.
        line->add_option("--format", format, "y800, y16, rgb24 or rgb32")
            ->check(CLI::IsMember({"y800", "y16", "rgb24", "rgb32"}, CLI::ignore_case))
            ->capture_default_str();
    }

    bool parsed() const override { return line->parsed(); }

    int run(const ModuleOptions&) override
    {
        // An empty board means the option was not given. Otherwise size and format go to
        // writeBoardChart without passing writeChart's checks.
        if (!board.empty())
            return writeBoardChart(file, board, size, format);
        return writeChart(file, size, format);
    }

private:
    CLI::App* line;
    // These initial values are set before the constructor body runs, which lets
    // capture_default_str show them in the help.
    std::string file, size = "640x480", format = "rgb24", board;
};

} // namespace

std::unique_ptr<Command> makeChartCommand(CLI::App& app) { return std::make_unique<ChartCommand>(app); }

} // namespace prismend
