// The module as the video-capture host sees it: loaded once at run time, reached
// through getFilterFactory, its filters found by name and opened as sessions.
#pragma once

#include "contract/filter_factory.h"
#include "host/session/filter_session.h"
#include "host/session/module_languages.h"
#include "platform/dynamic_library.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace prismend {

struct FilterEntry {
    std::u16string displayName; // the factory's key in the language in force
    std::string label;          // the same in UTF-8
    // Empty until the English names are learnt, and when they cannot be.
    std::string englishName;                    // the display name under English captions
    // The English name without blanks, "PerspectiveDistortion": known without the
    // English names for the filters of filter_identifiers.h.
    std::string identifier;
    std::vector<std::string> englishParameters; // the parameter names under English captions, in order
};

// Which module a host loads, and in which language.
struct ModuleOptions {
    std::string path;     // empty: the module beside the program (defaultModulePath)
    std::string language; // "de", "en", "fr", "ja", "ru"; empty: the environment's
};

class ModuleHost {
public:
    // Loads the module with the user-interface language set (empty: the environment's).
    ModuleHost(const std::string& path, const std::string& language);
    explicit ModuleHost(const ModuleOptions& options);
    ModuleHost(const ModuleHost&) = delete;
    ModuleHost& operator=(const ModuleHost&) = delete;

    // In the factory's order; englishName and identifier are filled after
    // learnEnglishNames().
    const std::vector<FilterEntry>& filters() const { return filters_; }

    // By display name in force, else English display name or identifier (any case),
    // which are then learnt. Unknown: UsageError listing the filters.
    const FilterEntry& find(const std::string& name);

    // One filter object; its parameters' English names are learnt when first needed.
    std::unique_ptr<FilterSession> open(const FilterEntry& entry);

    // Learns the English names once; a note on stderr when they cannot be learnt.
    void learnEnglishNames();

    // Restores a settings text of the entry's filter written in any of the module's
    // languages (module_languages.h) in `session`, an object of that filter; `origin`
    // names the text in messages. A text whose names are those of no language:
    // UsageError.
    void restoreSettings(FilterSession& session, const FilterEntry& entry, const std::string& text,
                         const std::string& origin);

    // The module file a host loads without a path: the one beside the program.
    static std::string defaultModulePath();

private:
    // The parameter names of filter `index` in `language`, learnt once per language;
    // nothing where they are not known (a note says why, once).
    std::optional<std::vector<std::string>> parameterNamesIn(size_t index, const std::string& language);
    const std::vector<std::optional<LocalisedFilter>>& namesIn(const std::string& language);

    std::string path;
    DynamicLibrary library;
    Tarnix::IFilterFactory* factory = nullptr;
    std::vector<FilterEntry> filters_;
    bool englishInForce = false; // the names in force are the English ones
    bool englishLearnt = false;
    std::string languageInForce; // empty where it is not known for sure
    // The names of every filter, by language.
    std::map<std::string, std::vector<std::optional<LocalisedFilter>>> learnt;
};

} // namespace prismend
