#include "host/session/parameter_list.h"

#include "host/session/text.h"

#include <iterator>

namespace prismend {

namespace {

bool startsWith(std::u16string_view text, std::u16string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool isMin(const ParameterEntry& p) { return startsWith(p.name, u"_Min"); }

void assign(std::vector<ParameterEntry>& parameters, size_t main, size_t companion)
{
    (isMin(parameters[companion]) ? parameters[main].minIndex : parameters[main].maxIndex) = companion;
}

bool taken(const std::vector<ParameterEntry>& parameters, size_t companion)
{
    for (const ParameterEntry& p : parameters)
        if (p.minIndex == companion || p.maxIndex == companion)
            return true;
    return false;
}

// Companions are named "_Min" or "_Max" followed by a caption. A caption is mostly the
// parameter's own name, perhaps with blanks ("X Offset" for "XOffset"), so names pair
// first. Some captions are translated while their parameter's name is not ("Stärke"
// for "Strength"); those pair in order of appearance, among companions of the same kind.
void pairRanges(std::vector<ParameterEntry>& parameters)
{
    for (ParameterEntry& p : parameters)
        p.isRange = startsWith(p.name, u"_Min") || startsWith(p.name, u"_Max");
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (parameters[i].isRange)
            continue;
        for (size_t j = 0; j < parameters.size(); ++j) {
            const ParameterEntry& c = parameters[j];
            if (c.isRange && c.kind == parameters[i].kind &&
                withoutBlanks(c.label.substr(4)) == withoutBlanks(parameters[i].label))
                assign(parameters, i, j);
        }
    }
    for (size_t i = 0; i < parameters.size(); ++i) {
        ParameterEntry& p = parameters[i];
        if (p.isRange || p.minIndex || p.maxIndex)
            continue;
        for (bool wantMin : {true, false})
            for (size_t j = 0; j < parameters.size(); ++j) {
                const ParameterEntry& c = parameters[j];
                if (c.isRange && c.kind == p.kind && isMin(c) == wantMin && !taken(parameters, j)) {
                    assign(parameters, i, j);
                    break;
                }
            }
    }
}

} // namespace

std::vector<ParameterEntry> listParameters(Tarnix::IParameterCtrl* ctrl)
{
    std::vector<ParameterEntry> result;
    Tarnix::ParameterInfo info{};
    for (uint32_t index = 0; ctrl->getParameterInfo(index, &info); ++index) {
        ParameterEntry entry;
        entry.name = fromWide(info.name, std::size(info.name));
        entry.label = toUtf8(entry.name);
        entry.kind = info.kind;
        result.push_back(std::move(entry));
    }
    pairRanges(result);
    return result;
}

} // namespace prismend
