// prismend list [--params]: the filters, and each parameter with its kind, value and range.
#include "host/prismend/commands/commands.h"
#include "host/prismend/commands/parameter_meanings.h"
#include "host/session/text.h"

#include <iostream>

namespace prismend {

namespace {

// A bound without a companion leaves its side blank, so a lone maximum whose text is 10 gives " to
// 10". With neither, the text is empty, which printParameters takes as no range at all.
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
    // The kind is the index, so the order of the names has to follow the numbering of the kinds.
    static const char* const names[] = {"long", "bool", "float", "string", "data"};
    return kind >= 0 && kind < 5 ? names[kind] : "unknown";
}

// Each main parameter with its kind, value, range and meaning, in aligned columns.
void printParameters(const FilterSession& session, const std::string& identifier)
{
    struct Row {
        std::string name, kind, value, range, meaning;
    };
    const auto& parameters = session.parameters();
    // Marks the parameters that serve as another one's minimum or maximum. They appear in that
    // parameter's range column and get no row of their own.
    std::vector<bool> shownAsRange(parameters.size(), false);
    for (const ParameterEntry& p : parameters)
        for (const auto& companion : {p.minIndex, p.maxIndex})
            if (companion)
                shownAsRange[*companion] = true;
    std::vector<Row> rows;
    size_t nameWidth = 0, valueWidth = 0, rangeWidth = 0;
    for (size_t i = 0; i < parameters.size(); ++i) {
        const ParameterEntry& p = parameters[i];
        if (shownAsRange[i])
            continue;
        // rows.size() is read before the new row is added, so it is the index among the main
        // parameters that parameterMeaning expects. If entries 1 and 2 are the companions of entry
        // 0, entry 3 gets index 1.
        rows.push_back({p.label, kindName(p.kind), session.valueText(p), rangeText(session, p),
                        std::string(parameterMeaning(identifier, rows.size()))});
        nameWidth = std::max(nameWidth, displayWidth(p.label));
        valueWidth = std::max(valueWidth, rows.back().value.size());
        rangeWidth = std::max(rangeWidth, rows.back().range.size());
    }
    for (const Row& row : rows) {
        std::string line =
            "  " + padded(row.name, nameWidth) + "  " + padded(row.kind, 5) + "  " + padded(row.value, valueWidth);
        // A row with a meaning but no range still gets the blank range column, so that the
        // meanings line up.
        if (!row.range.empty() || !row.meaning.empty())
            line += "  " + padded(row.range, rangeWidth);
        if (!row.meaning.empty())
            line += "  " + row.meaning;
        // The padding of the last column would otherwise leave blanks at the end of the line.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::cout << line << "\n";
    }
}

class ListCommand final : public Command {
public:
    explicit ListCommand(CLI::App& app)
            : line(app.add_subcommand("list", "The filters of the module, in the factory's order"))
    {
        // CLI11 keeps a reference to withParameters and writes to it while parsing, so this object
        // must stay at its address until then; makeListCommand puts it on the heap.
        line->add_flag("--params", withParameters, "Each parameter with its kind, value and range");
    }

    bool parsed() const override { return line->parsed(); }

    int run(const ModuleOptions& module) override
    {
        ModuleHost host(module);
        host.learnEnglishNames(); // the list shows the identifiers
        for (const FilterEntry& filter : host.filters()) {
            std::cout << filter.label;
            if (!filter.identifier.empty() && filter.identifier != filter.label)
                std::cout << " (" << filter.identifier << ")";
            std::cout << "\n";
            // A session is opened only when the parameters are wanted; the plain list needs just
            // the entries.
            if (withParameters)
                printParameters(*host.open(filter), filter.identifier);
        }
        return 0;
    }

private:
    // Owned by the app, which has to outlive this command.
    CLI::App* line;
    bool withParameters = false;
};

} // namespace

std::unique_ptr<Command> makeListCommand(CLI::App& app) { return std::make_unique<ListCommand>(app); }

} // namespace prismend
