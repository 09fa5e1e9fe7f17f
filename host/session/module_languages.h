// The languages of a module's names, and its names in each of them, for a user who
// names a filter or writes a settings text in another language than the one in force.
// They are learnt only when a name is not found among those in force.
#pragma once

#include "contract/filter_factory.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace prismend {

// The languages of the module's string table, as --lang names them.
const std::vector<std::string>& moduleLanguages();

// The primary language id of one of them (0x07 for "de"); English's for any other.
uint16_t primaryLanguageOf(const std::string& code);

struct LocalisedFilter {
    std::string name;                    // the display name: "Perspective Distortion"
    std::vector<std::string> parameters; // in the interface's order
};

// For each filter of `factory`, in its order, its names in `language`, or nothing where
// they are not known. Throws std::runtime_error when none can be learnt.
//
// Natively they come from a second, private load of the module under that language
// (ModuleCopy). Windows would answer the thread's UI language, but Wine keeps the
// language of the process's start whatever a thread asks for; so there they are read
// from the string tables of the module file in that language, each name in force
// matched to the string it was loaded from.
std::vector<std::optional<LocalisedFilter>> learnNames(const std::string& modulePath, Tarnix::IFilterFactory* factory,
                                                       const std::string& language);

// What a filter answers, asked once through an object of its own: its display name, its
// shape (input types and parameter kinds, the same in every language) and its
// parameter names in the interface's order.
struct DescribedFilter {
    std::u16string name;
    std::string shape;
    std::vector<std::string> parameters;
};
std::vector<DescribedFilter> describeFilters(Tarnix::IFilterFactory* factory);

// A settings text (its lines, settingsLines) of a filter whose parameter names in force
// are `inForce`, with its records named in force. Its language is the one whose names
// its records hold most: the names in force first, then each language of the module in
// turn, whose names `namesIn` gives (in the order of `inForce`), until one holds them
// all. Records that name no parameter stay as they are. Nothing when no record names a
// parameter in any language.
std::optional<std::string>
settingsInForce(const std::vector<std::string>& lines, const std::vector<std::string>& inForce,
                const std::function<std::optional<std::vector<std::string>>(const std::string&)>& namesIn);

} // namespace prismend
