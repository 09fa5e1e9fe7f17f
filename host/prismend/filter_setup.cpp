/*
 * Loads the module that the options name, or the default one, and applies a settings text and then
 * NAME=VALUE assignments to a filter session. Each assignment is split, looked up, written and
 * compared with what the session reads back before the next one is looked at. A malformed one
 * therefore throws after those before it have been written.
 */
#include "host/prismend/filter_setup.h"

#include "host/prismend/errors.h"
#include "host/prismend/text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;

namespace prismend {

namespace {

std::string readTextFile(const std::string& path)
{
    // Binary mode hands the bytes on unchanged, line ends included.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in)
        text << in.rdbuf();
    // On some platforms a directory opens like a file, hence the separate test. An empty file
    // fails only the output stream `text`, not `in`, and so gives an empty text. EIO stands in
    // when errno names no reason.
    if (!in || in.bad() || fs::is_directory(path))
        throw UsageError("cannot read the settings file " + path + ": " + std::strerror(errno ? errno : EIO));
    return text.str();
}

// Serves only the comparison in configure; the session is given the value as typed. Blanks and a
// plus sign are skipped first because from_chars accepts neither.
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

} // namespace

ModuleHost loadModule(const ModuleOptions& options)
{
    return ModuleHost(options.path.empty() ? ModuleHost::defaultModulePath() : options.path, options.language);
}

void configure(FilterSession& session, const FilterOptions& options)
{
    if (!options.settingsFile.empty())
        session.restoreSettings(readTextFile(options.settingsFile), options.settingsFile);
    for (const std::string& assignment : options.assignments) {
        const size_t equals = assignment.find('=');
        if (equals == std::string::npos || equals == 0)
            throw UsageError("-s " + inQuotes(assignment) + ": expected NAME=VALUE");
        const std::string name = assignment.substr(0, equals);
        const std::string value = assignment.substr(equals + 1);
        const ParameterEntry& parameter = session.find(name);
        const std::string stored = session.set(parameter, value);
        const std::optional<double> wanted = parseNumber(value), got = parseNumber(stored);
        // The tolerance is relative above 1 and fixed below: 1000 may differ by 0.001, 0.5 by
        // 0.000001. Values that do not read as numbers on both sides are not compared.
        if (wanted && got && std::fabs(*wanted - *got) > 1e-6 * std::max(1.0, std::fabs(*wanted)))
            std::cerr << "prismend: note: " << parameter.label << "=" << value << " reads back as " << stored << "\n";
    }
}

} // namespace prismend
