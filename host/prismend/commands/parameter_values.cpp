/*
 * Turns NAME=VALUE texts into writes to a filter session and explains what came of them. parse
 * checks all assignments before writeInOrder makes its first write, so one refused text means that
 * none is written. After each numeric write the numeric parameters are read again, and a History
 * keeps which assignment moved which parameter. reportReadings then compares the last readings
 * with what was asked. Parameters are told apart by the address of their ParameterEntry, so the
 * session's list must not move meanwhile.
 */
#include "host/prismend/commands/parameter_values.h"

#include "host/session/errors.h"
#include "host/session/notices.h"
#include "host/prismend/commands/number_text.h"
#include "host/session/text.h"

#include <cmath>
#include <map>
#include <optional>

namespace prismend {

namespace {

// Points into the session's parameter list and so must not outlive it. For kinds other than long
// and float both numbers stay empty, which tells writeInOrder to hand over the text instead.
struct Assignment {
    const ParameterEntry* parameter;
    std::string text;            // as given
    std::optional<double> given; // the number read, for the numeric kinds
    std::optional<double> asked; // what is handed over: `given`, rounded for a long parameter
};

bool isNumeric(const ParameterEntry& p) { return p.kind == Tarnix::PK_LONG || p.kind == Tarnix::PK_FLOAT; }

// Within the float's precision: a float parameter reads its value back in single precision.
bool same(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(a)); }

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

struct Range {
    // An empty bound does not limit the value; it means no companion, or one without a numeric
    // reading.
    std::optional<double> min, max;
    std::string text;
};

Range rangeOf(const FilterSession& session, const ParameterEntry& p)
{
    const auto& all = session.parameters();
    Range range;
    if (p.minIndex)
        range.min = session.value(all[*p.minIndex]);
    if (p.maxIndex)
        range.max = session.value(all[*p.maxIndex]);
    range.text = (p.minIndex ? session.valueText(all[*p.minIndex]) : "") + " to " +
        (p.maxIndex ? session.valueText(all[*p.maxIndex]) : "");
    return range;
}

Assignment parse(FilterSession& session, const std::string& assignment, bool allowOutOfRange)
{
    // The first '=' splits, so the value may itself contain one; "=5" has no name and is refused.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError("-s " + inQuotes(assignment) + ": expected NAME=VALUE");
    Assignment result{&session.find(assignment.substr(0, equals)), trimmed(assignment.substr(equals + 1)), {}, {}};
    const ParameterEntry& p = *result.parameter;
    if (!isNumeric(p))
        return result;
    std::optional<double> number = readNumber(result.text);
    if (!number)
        throw UsageError("-s " + inQuotes(assignment) + ": " + whyNoNumber(result.text));
    result.given = number;
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. `given` keeps the 2.5, so that
    // whyDiffers can name the rounding.
    if (p.kind == Tarnix::PK_LONG)
        number = std::nearbyint(*number); // half to even, as OLE Automation rounds
    else if (!std::isfinite(float(*number))) {
        throw UsageError("-s " + inQuotes(assignment) + ": " + result.text + " is beyond what a float holds");
    }
    result.asked = number;
    // The range as it stands before any of the assignments is written.
    const Range range = rangeOf(session, p);
    // Compares the value in the precision the parameter holds. The float nearest 0.1 lies slightly
    // above 0.1, so without the narrowing a typed 0.1 would count as below a float minimum of 0.1.
    const double stored = p.kind == Tarnix::PK_FLOAT ? double(float(*number)) : *number;
    const bool below = range.min && stored < *range.min, above = range.max && stored > *range.max;
    if (!allowOutOfRange && (below || above))
        throw UsageError("-s " + inQuotes(assignment) + ": out of the range of " + p.label + ", " + range.text +
                         " (--allow-out-of-range sets it anyway)");
    return result;
}

using Readings = std::map<const ParameterEntry*, double>;

// Range companions and parameters without a numeric reading are left out, so callers must check
// that a parameter is present before they look it up.
Readings readAll(const FilterSession& session)
{
    Readings readings;
    for (const ParameterEntry& p : session.parameters())
        if (isNumeric(p) && !p.isRange)
            if (const std::optional<double> v = session.value(p))
                readings[&p] = *v;
    return readings;
}

// Tries the latest cause first: a move by another assignment, then the rounding in parse, then a
// bound of the range. `ownReading` is the value right after the parameter's own write. For a long
// parameter given 2.5 that read 2 at that point, with no mover, the answer is the rounding.
std::string whyDiffers(const FilterSession& session, const Assignment& a, double ownReading, const std::string& mover)
{
    if (same(ownReading, *a.given) || !mover.empty())
        return "setting " + mover + " moved it";
    if (*a.asked != *a.given && same(ownReading, *a.asked))
        return "rounded to an integer";
    // Read anew, since the writes may have changed the companions after parse looked at them.
    const Range range = rangeOf(session, *a.parameter);
    if ((range.min && same(ownReading, *range.min)) || (range.max && same(ownReading, *range.max)))
        return "the filter keeps it within its range, " + range.text;
    return "the filter stored it so";
}

// What the assignments did: the readings before and after, and for each parameter
// the assignment that last moved it while setting another one, and the last
// assignment to it with its reading right after.
struct History {
    Readings before, after;
    std::map<const ParameterEntry*, std::string> movedBy;
    std::map<const ParameterEntry*, std::pair<const Assignment*, double>> lastAsked;
};

History writeInOrder(FilterSession& session, const std::vector<Assignment>& assignments)
{
    History history;
    history.before = history.after = readAll(session);
    for (const Assignment& a : assignments) {
        if (!a.asked) {
            session.set(*a.parameter, a.text);
            continue;
        }
        session.setNumber(*a.parameter, *a.asked);
        const Readings now = readAll(session);
        // `after` still holds the last readings taken, so a change in any parameter but the target
        // is put down to this assignment; a later mover replaces an earlier one.
        for (const auto& [p, value] : now)
            if (p != a.parameter && history.after.count(p) && !same(history.after.at(p), value))
                history.movedBy[p] = a.parameter->label;
        // Its own write settles the parameter afresh. With `-s A=1 -s B=2 -s A=3`, a move of A by
        // B no longer matters.
        history.movedBy.erase(a.parameter);
        // Without a reading of the parameter, the number handed over takes its place.
        history.lastAsked[a.parameter] = {&a, now.count(a.parameter) ? now.at(a.parameter) : *a.asked};
        history.after = now;
    }
    return history;
}

void reportReadings(const FilterSession& session, const History& history)
{
    for (const auto& [p, reading] : history.after) {
        const auto asked = history.lastAsked.find(p);
        const std::string mover = history.movedBy.count(p) ? history.movedBy.at(p) : "";
        if (asked != history.lastAsked.end()) {
            const auto& [assignment, ownReading] = asked->second;
            // Measured against the number as typed, not as rounded, so that 2.5 stored as 2 is
            // reported too.
            if (!same(reading, *assignment->given))
                note(p->label + " reads " + session.valueText(*p) + ", not " + assignment->text +
                     " as asked: " + whyDiffers(session, *assignment, ownReading, mover));
        } else if (!mover.empty() && !same(reading, history.before.at(p))) {
            // For parameters that no numeric assignment named. One that was moved and then moved
            // back to its first reading gets no note.
            note(p->label + " now reads " + session.valueText(*p) + ": setting " + mover + " moved it");
        }
    }
}

} // namespace

void setValues(FilterSession& session, const std::vector<std::string>& assignments, bool allowOutOfRange)
{
    std::vector<Assignment> parsed;
    for (const std::string& assignment : assignments)
        parsed.push_back(parse(session, assignment, allowOutOfRange));
    // The history keeps pointers into `parsed`, which no longer grows at this point and lives
    // until the report is done.
    reportReadings(session, writeInOrder(session, parsed));
}

} // namespace prismend
