/*
 * Carries out the program's commands: listing filters, printing settings, applying a filter to PNG
 * files, and writing charts and sheets. The commands that need a filter load the module, open a
 * session on the filter and, except when listing, bring it to the wanted settings through
 * configure before using it. Bad arguments are reported by throwing UsageError, and a command that
 * finishes returns 0.
 */
#include "host/prismend/commands.h"

#include "host/prismend/chart.h"
#include "host/prismend/module_host.h"
#include "host/prismend/png_io.h"
#include "host/prismend/text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace prismend {

namespace {

ModuleHost loadModule(const ModuleOptions& options)
{
    return ModuleHost(options.path.empty() ? ModuleHost::defaultModulePath() : options.path, options.language);
}

std::string readTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    // The input stream is tested and not `text`, because copying an empty file sets the failure
    // flag on `text`; an empty settings file is thus accepted. A folder may open like a file, so
    // it is asked for separately. EIO stands in where errno is zero.
    if (!in || in.bad() || fs::is_directory(path))
        throw UsageError("cannot read the settings file " + path + ": " + std::strerror(errno ? errno : EIO));
    return text.str();
}

// from_chars accepts neither leading spaces nor a plus sign, so both are skipped first. Text after
// the number is ignored: " +2.5 px" gives 2.5, while "auto" gives nothing.
std::optional<double> parseNumber(const std::string& text)
{
    double value = 0;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ')
        ++begin;
    if (begin < text.data() + text.size() && *begin == '+')
        ++begin;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// Restores the settings file, then writes NAME=VALUE in the order given.
void configure(FilterSession& session, const FilterOptions& options)
{
    if (!options.settingsFile.empty())
        session.restoreSettings(readTextFile(options.settingsFile), options.settingsFile);
    // Assignments come after the file, so they override it, and of two for the same parameter the
    // later one is applied last.
    for (const std::string& assignment : options.assignments) {
        const size_t equals = assignment.find('=');
        // The first equals sign splits the text, so "a=b=c" sets a to "b=c". "a=" passes an empty
        // value on, and "=5" is refused for want of a name.
        if (equals == std::string::npos || equals == 0)
            throw UsageError("-s " + inQuotes(assignment) + ": expected NAME=VALUE");
        const std::string name = assignment.substr(0, equals);
        const std::string value = assignment.substr(equals + 1);
        const ParameterEntry& parameter = session.find(name);
        const std::string stored = session.set(parameter, value);
        const std::optional<double> wanted = parseNumber(value), got = parseNumber(stored);
        // The tolerance is relative above 1 and absolute below it: 0.001 for 1000, 0.000001 for
        // 0.5. Values that are not numbers are not compared. The note goes to standard error,
        // which keeps it out of the text that printSettings prints.
        if (wanted && got && std::fabs(*wanted - *got) > 1e-6 * std::max(1.0, std::fabs(*wanted)))
            std::cerr << "prismend: note: " << parameter.label << "=" << value << " reads back as " << stored << "\n";
    }
}

// A bound is itself a parameter, found by its index, and its current value is shown. With only an
// upper bound of 10 the text is " to 10".
std::string rangeText(const FilterSession& session, const ParameterEntry& p)
{
    const auto& all = session.parameters();
    if (!p.minIndex && !p.maxIndex)
        return "";
    const std::string low = p.minIndex ? session.valueText(all[*p.minIndex]) : "";
    const std::string high = p.maxIndex ? session.valueText(all[*p.maxIndex]) : "";
    return low + " to " + high;
}

const char* kindName(int32_t kind)
{
    static const char* const names[] = {"long", "bool", "float", "string", "data"};
    // The 5 must stay equal to the number of names, as it guards the index.
    return kind >= 0 && kind < 5 ? names[kind] : "unknown";
}

// Where each input goes: one input and a file name, or inputs into a folder.
std::vector<fs::path> outputPaths(const std::vector<std::string>& inputs, const std::string& output)
{
    std::error_code error;
    // A single input also goes by this rule when the output is an existing folder. The error code
    // keeps a failed query from throwing.
    const bool folder = inputs.size() > 1 || fs::is_directory(output, error);
    if (!folder)
        return {fs::path(output)};
    if (fs::exists(output, error) && !fs::is_directory(output, error))
        throw UsageError("-o " + output + ": several inputs need a folder, and this is a file");

    std::vector<fs::path> paths;
    std::map<fs::path, std::string> taken;
    for (const std::string& input : inputs) {
        // Only the file name is kept, so a/x.png and b/x.png both lead to x.png in the folder and
        // are refused below.
        fs::path target = fs::path(output) / fs::path(input).filename();
        target.replace_extension(".png");
        // emplace leaves an existing entry alone, so on a clash `at` still holds the earlier input
        // for the message.
        const auto [at, fresh] = taken.emplace(target, input);
        if (!fresh)
            throw UsageError(input + " and " + at->second + " would both be written to " + target.string());
        paths.push_back(target);
    }
    return paths;
}

// A counter that rewrites one line of standard error, shown only for several inputs and on a
// terminal. The destructor wipes the line, also when an exception ends the run.
class Progress {
public:
    explicit Progress(size_t total) : total(total), shown(total > 1 && isatty(STDERR_FILENO)) {}
    ~Progress()
    {
        if (shown && width > 0)
            std::cerr << "\r" << std::string(width, ' ') << "\r" << std::flush;
    }
    void step(size_t done, const std::string& name)
    {
        if (!shown)
            return;
        std::string line = "prismend: " + std::to_string(done) + "/" + std::to_string(total) + " " + name;
        const size_t used = displayWidth(line);
        // Blanks cover what is left of a longer earlier line: after one of 40 columns, a line of
        // 34 gets 6. `width` keeps the widest so far and never shrinks.
        std::cerr << "\r" << line << std::string(width > used ? width - used : 0, ' ') << std::flush;
        width = std::max(width, used);
    }

private:
    size_t total;
    bool shown;
    size_t width = 0;
};

} // namespace

int listFilters(const ModuleOptions& options, bool withParameters)
{
    ModuleHost host = loadModule(options);
    for (const FilterEntry& filter : host.filters()) {
        std::cout << filter.label;
        if (!filter.identifier.empty() && filter.identifier != filter.label)
            std::cout << " (" << filter.identifier << ")";
        std::cout << "\n";
        if (!withParameters)
            continue;
        const auto session = host.open(filter);
        struct Row {
            std::string name, kind, value, range;
        };
        const auto& parameters = session->parameters();
        // Parameters that serve as another's bound appear in its range and get no row. They are
        // all marked first, since a bound may be listed before the parameter it limits.
        std::vector<bool> shownAsRange(parameters.size(), false);
        for (const ParameterEntry& p : parameters)
            for (const auto& companion : {p.minIndex, p.maxIndex})
                if (companion)
                    shownAsRange[*companion] = true;
        // Rows are collected before printing because the column widths depend on all of them.
        std::vector<Row> rows;
        size_t nameWidth = 0, valueWidth = 0;
        for (size_t i = 0; i < parameters.size(); ++i) {
            const ParameterEntry& p = parameters[i];
            if (shownAsRange[i])
                continue;
            rows.push_back({p.label, kindName(p.kind), session->valueText(p), rangeText(*session, p)});
            nameWidth = std::max(nameWidth, displayWidth(p.label));
            valueWidth = std::max(valueWidth, rows.back().value.size());
        }
        for (const Row& row : rows) {
            std::string line = "  " + padded(row.name, nameWidth) + "  " + padded(row.kind, 5) + "  " +
                               padded(row.value, valueWidth);
            if (!row.range.empty())
                line += "  " + row.range;
            // A row without a range would otherwise end in the padding of its value.
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            std::cout << line << "\n";
        }
    }
    return 0;
}

int printSettings(const ModuleOptions& options, const FilterOptions& filter)
{
    ModuleHost host = loadModule(options);
    const auto session = host.open(host.find(filter.filter));
    configure(*session, filter);
    std::cout << session->settingsText() << std::flush;
    return 0;
}

int applyFilter(const ModuleOptions& options, const FilterOptions& filter, const std::vector<std::string>& inputs,
                const std::string& output)
{
    ModuleHost host = loadModule(options);
    const auto session = host.open(host.find(filter.filter));
    configure(*session, filter);

    // Every input is checked before anything is written.
    for (const std::string& input : inputs)
        readPngHeader(input);
    // Clashing names are found before the folder is created. For a single input no folder is made.
    const std::vector<fs::path> targets = outputPaths(inputs, output);
    if (inputs.size() > 1) {
        std::error_code error;
        fs::create_directories(output, error);
        if (error)
            throw UsageError("cannot create the folder " + output + ": " + error.message());
    }

    Progress progress(inputs.size());
    // One picture is read, filtered and written at a time, all through the same session. A failure
    // part way leaves the files already written in place.
    for (size_t i = 0; i < inputs.size(); ++i) {
        progress.step(i + 1, fs::path(inputs[i]).filename().string());
        writePng(targets[i], session->transform(readPng(inputs[i])));
    }
    return 0;
}

int writeChart(const std::string& output, const std::string& size, const std::string& formatText)
{
    int32_t width = 0, height = 0;
    const size_t x = size.find('x');
    // The whole text has to be a number, so "640x480x2" fails on its second part, "480x2". A minus
    // sign does parse, and the range test below refuses it.
    const auto parse = [](std::string_view text, int32_t& value) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size();
    };
    if (x == std::string::npos || !parse(std::string_view(size).substr(0, x), width) ||
        !parse(std::string_view(size).substr(x + 1), height) || width < 16 || height < 16 || width > 16384 ||
        height > 16384)
        throw UsageError("--size " + inQuotes(size) + ": expected WIDTHxHEIGHT, each 16 to 16384");
    const std::optional<PixelFormat> format = parseFormatName(formatText);
    if (!format)
        throw UsageError("--format " + inQuotes(formatText) + ": expected y800, y16, rgb24 or rgb32");
    writePng(output, makeChart(*format, width, height));
    return 0;
}

int writeSheet(const std::string& output, const std::vector<std::string>& inputs, int columns)
{
    // All inputs are read before the sheet is written, so an unreadable one leaves the output
    // untouched; they are all in memory together.
    std::vector<Picture> pictures;
    for (const std::string& input : inputs)
        pictures.push_back(readPng(input));
    writePng(output, makeSheet(pictures, columns));
    return 0;
}

} // namespace prismend
