/*
 * Turns a CLI11 parse error into one line on stderr and an exit status. Help and version requests
 * go back to CLI11; for the rest the message starts as CLI11's own and is replaced when a command
 * is missing or unknown, or a single option is unknown. Suggestions come from closestWord, which
 * ranks the known names by edit distance.
 */
#include "host/prismend/parse_errors.h"

#include <algorithm>
#include <cctype>
#include <iostream>

namespace prismend {

namespace {

// Levenshtein distance with a single row: before the inner step, row[j] still holds the value for
// one letter fewer of `a`, and `diagonal` the one to its left. "aply" to "apply" gives 1.
size_t editDistance(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string listed(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : ", ") + word;
    return text;
}

std::vector<std::string> commandNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // With a filter CLI11 returns the defined subcommands; without one, as in reportParseError,
    // those that were parsed.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
        names.push_back(command->get_name());
    return names;
}

std::vector<std::string> optionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    // Climbs to the parents, so that options of the main program are suggested too. Names carry
    // their dashes, as the user typed them.
    for (const CLI::App* scope = &app; scope; scope = scope->get_parent())
        for (const CLI::Option* option : scope->get_options()) {
            for (const std::string& name : option->get_lnames())
                names.push_back("--" + name);
            for (const std::string& name : option->get_snames())
                names.push_back("-" + name);
        }
    return names;
}

// The word CLI11 did not expect: the last of its message.
std::string unexpectedWord(const CLI::ParseError& error)
{
    const std::string text = error.what();
    const size_t colon = text.rfind(": ");
    return colon == std::string::npos ? std::string() : text.substr(colon + 2);
}

} // namespace

std::string closestWord(const std::string& word, const std::vector<std::string>& known)
{
    std::string best;
    // One above the largest distance accepted: a word of 6 letters allows 2, one of 12 allows 4.
    // The strict comparison below keeps the first of equally close words.
    size_t bestDistance = std::max<size_t>(2, word.size() / 3) + 1;
    for (const std::string& candidate : known) {
        const size_t distance = editDistance(word, candidate);
        if (distance < bestDistance)
            best = candidate, bestDistance = distance;
    }
    return best;
}

int reportParseError(CLI::App& app, const CLI::ParseError& error, const std::vector<std::string>& arguments)
{
    if (error.get_exit_code() == 0 || dynamic_cast<const CLI::CallForHelp*>(&error) ||
        dynamic_cast<const CLI::CallForAllHelp*>(&error) || dynamic_cast<const CLI::CallForVersion*>(&error))
        return app.exit(error);
    const std::vector<std::string> commands = commandNames(app);
    const CLI::App* command = nullptr;
    // Ends with the last parsed command, or null when none was recognised.
    for (const CLI::App* each : app.get_subcommands())
        command = each;

    std::string message = error.what();
    if (!command) {
        // The first word that is no option nor an option's value names the command.
        std::string word;
        for (size_t i = 0; i < arguments.size() && word.empty(); ++i) {
            // These two take a value, which is skipped too: in `--lang de aply` the word found is
            // "aply", not "de".
            if (arguments[i] == "--lang" || arguments[i] == "--module")
                ++i;
            else if (arguments[i].empty() || arguments[i][0] != '-')
                word = arguments[i];
        }
        if (word.empty()) {
            message = "a command is required: " + listed(commands);
        } else if (std::find(commands.begin(), commands.end(), word) == commands.end()) {
            const std::string closest = closestWord(word, commands);
            message = "unknown command " + word + (closest.empty() ? "" : " (did you mean " + closest + "?)") +
                      "; the commands are " + listed(commands);
        }
    } else if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        const std::string word = unexpectedWord(error);
        // Text with a space in it is more than one word, and then CLI11's message stays.
        if (!word.empty() && word[0] == '-' && word.find(' ') == std::string::npos) {
            const std::string closest = closestWord(word, optionNames(*command));
            message = "unknown option " + word + " of " + command->get_name() +
                      (closest.empty() ? "" : " (did you mean " + closest + "?)");
        }
    }
    std::cerr << "prismend: " << message << "\n";
    return 2;
}

} // namespace prismend
