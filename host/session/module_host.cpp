/*
 * Loads the module, lists its filters under the names in force and turns a user's filter name into
 * an entry from which a session is opened. Names in other languages are fetched on demand through
 * namesIn, whose cache per language serves both the lookup of English names and the translation of
 * settings texts. Entries are referred to by address and by position, which works because filters_
 * is filled in the constructor and not resized afterwards.
 */
#include "host/session/module_host.h"

#include "host/session/errors.h"
#include "host/session/filter_identifiers.h"
#include "host/session/filter_names.h"
#include "host/session/notices.h"
#include "host/session/scoped_language.h"
#include "host/session/settings_file.h"
#include "host/session/text.h"

#include <optional>

namespace prismend {

namespace {

// Whether the module answers in English: asked as the module's string loader asks.
bool answersInEnglish(const std::optional<ScopedLanguage>& chosen, const std::string& language)
{
    // A chosen language that took effect decides alone. Otherwise the thread's language does,
    // compared by primary language, so that American and British English both count.
    if (chosen && chosen->inForce())
        return language == "en";
    return PRIMARYLANGID(GetThreadUILanguage()) == LANG_ENGLISH;
}

} // namespace

std::string ModuleHost::defaultModulePath() { return DynamicLibrary::executableFolder() + PRISMEND_MODULE_FILE; }

ModuleHost::ModuleHost(const ModuleOptions& options)
        : ModuleHost(options.path.empty() ? defaultModulePath() : options.path, options.language)
{}

ModuleHost::ModuleHost(const std::string& modulePath, const std::string& language) : path(modulePath)
{
    // The module registers its filters under the names of the language in force at
    // its first getFilterFactory call; they keep those names.
    std::optional<ScopedLanguage> chosen;
    // The scoped language lives until the constructor ends, so the load, the factory call and the
    // listing of the filters all run under it. languageInForce is set only when the choice took
    // effect, because parameterNamesIn relies on it to skip a language.
    if (!language.empty()) {
        chosen.emplace(language);
        if (chosen->inForce())
            languageInForce = language;
        else
            note("--lang " + language +
                 " has no effect here: the system keeps the module's strings in the language of the process");
    }
    if (!library.open(path)) {
        std::string reason = library.lastError();
        // The message below names the path itself, so a leading path with its colon and blank is
        // cut: "/a/m.so: not found" becomes "not found". The search is tied to position 0 and
        // leaves a later mention alone.
        if (reason.rfind(path + ": ", 0) == 0) // dlerror names the file first
            reason.erase(0, path.size() + 2);
        throw UsageError("cannot load the module " + path + ": " + reason);
    }
    auto entry = reinterpret_cast<Tarnix::IFilterFactory* (*)()>(library.symbol("getFilterFactory"));
    if (!entry)
        throw UsageError("the module " + path + " does not export getFilterFactory");
    factory = entry();
    if (!factory)
        throw ModuleError("getFilterFactory of " + path + " returned no factory");

    for (const std::u16string& name : filterNames(factory)) {
        FilterEntry filter;
        filter.displayName = name;
        filter.label = toUtf8(filter.displayName);
        // This instance serves only to recognise the filter and is released at once. If the
        // factory makes none, the entry is still kept, so that positions go on matching the lists
        // learnt for other languages.
        if (Tarnix::IFrameFilter* instance = factory->newFilterInstance(wide(filter.displayName))) {
            if (const KnownFilter* known = knownFilterOf(instance))
                filter.identifier = known->identifier;
            instance->Release();
        }
        filters_.push_back(std::move(filter));
    }
    // The labels are already the English names here, so nothing has to be learnt and later calls
    // of learnEnglishNames return at once. englishParameters stays empty, as the parameters carry
    // their English names anyway.
    if (answersInEnglish(chosen, language)) {
        for (FilterEntry& filter : filters_) {
            filter.englishName = filter.label;
            filter.identifier = withoutBlanks(filter.label);
        }
        englishInForce = englishLearnt = true;
    }
}

void ModuleHost::learnEnglishNames()
{
    if (englishLearnt)
        return;
    // Set before the attempt, so that a failure is not tried again.
    englishLearnt = true;
    const std::vector<std::optional<LocalisedFilter>>& english = namesIn("en");
    // Entries are paired by position, as the names themselves differ between languages. After a
    // failure the learnt list is empty, and the entries keep the identifiers they had.
    for (size_t i = 0; i < filters_.size() && i < english.size(); ++i) {
        if (!english[i])
            continue;
        filters_[i].englishName = english[i]->name;
        filters_[i].identifier = withoutBlanks(english[i]->name);
        filters_[i].englishParameters = english[i]->parameters;
    }
}

const std::vector<std::optional<LocalisedFilter>>& ModuleHost::namesIn(const std::string& language)
{
    // A failed attempt is cached too, as an empty list, so its note appears once per language. The
    // returned reference stays valid when other languages are added, since a std::map does not
    // move its elements.
    if (const auto found = learnt.find(language); found != learnt.end())
        return found->second;
    std::vector<std::optional<LocalisedFilter>> names;
    try {
        names = learnNames(path, factory, language);
    } catch (const std::exception& error) {
        note((language == "en" ? std::string("the English names") : "the names in " + language) +
             " are not known: " + error.what());
    }
    return learnt.emplace(language, std::move(names)).first->second;
}

std::optional<std::vector<std::string>> ModuleHost::parameterNamesIn(size_t index, const std::string& language)
{
    // Returning nothing makes settingsInForce pass over this language without loading anything.
    if (language == languageInForce || (englishInForce && language == "en"))
        return std::nullopt; // the names in force, which are asked first
    const std::vector<std::optional<LocalisedFilter>>& names = namesIn(language);
    if (index >= names.size() || !names[index])
        return std::nullopt;
    return names[index]->parameters;
}

void ModuleHost::restoreSettings(FilterSession& session, const FilterEntry& entry, const std::string& text,
                                 const std::string& origin)
{
    std::vector<std::string> inForce;
    for (const ParameterEntry& p : session.parameters())
        inForce.push_back(p.label);
    // The position is computed from the address, so `entry` must be the element of filters_
    // itself, as find and filters() give it, and not a copy.
    const size_t index = size_t(&entry - filters_.data());
    // The parameter names of a language are asked for through the callback only when needed, so a
    // text written in the names in force triggers no learning.
    const std::optional<std::string> restored =
        settingsInForce(settingsLines(normalisedSettingsText(text)), inForce,
                        [&](const std::string& language) { return parameterNamesIn(index, language); });
    if (!restored)
        throw UsageError(origin + " names no parameter of " + entry.label + " in any of the module's languages (" +
                         listText(moduleLanguages()) + ")");
    session.restoreSettings(*restored, origin);
}

const FilterEntry& ModuleHost::find(const std::string& name)
{
    // Labels must match exactly, identifiers in any ASCII case. This pass uses only what is
    // already known and so avoids learning the English names.
    for (const FilterEntry& f : filters_)
        if (f.label == name || (!f.identifier.empty() && equalsIgnoringAsciiCase(f.identifier, name)))
            return f;
    learnEnglishNames();
    // Identifiers are compared again because learning may have filled or replaced them.
    for (const FilterEntry& f : filters_)
        if (!f.identifier.empty() && (f.englishName == name || equalsIgnoringAsciiCase(f.identifier, name)))
            return f;
    std::vector<std::string> names;
    for (const FilterEntry& f : filters_)
        names.push_back(inQuotes(f.label) +
                        (f.identifier.empty() || f.label == f.identifier ? "" : " (" + f.identifier + ")"));
    throw UsageError("unknown filter " + inQuotes(name) + "; the filters are " + listText(names));
}

std::unique_ptr<FilterSession> ModuleHost::open(const FilterEntry& entry)
{
    Tarnix::IFrameFilter* filter = factory->newFilterInstance(wide(entry.displayName));
    if (!filter)
        throw ModuleError("the factory made no filter named \"" + entry.label + "\"");
    // The session keeps this callback, which refers to the host and to the entry, so both must
    // outlive the session. An empty list means that the names in force are already English.
    auto englishParameters = [this, &entry]() -> std::vector<std::string> {
        if (englishInForce)
            return {};
        learnEnglishNames();
        return entry.englishParameters;
    };
    // The session takes over the reference to the filter, hence no Release here.
    return std::make_unique<FilterSession>(filter, entry.label, englishParameters);
}

} // namespace prismend
