/*
 * Describes the module's filters in a form that can be compared across languages, and rewrites
 * settings texts from one language into the one in force. Both rest on position: parameters are
 * listed in the filter's order, so the same index means the same parameter whatever its caption.
 * settingsInForce asks its caller for the names of one language after another and settles on the
 * one that explains the most records.
 */
#include "host/session/module_languages.h"

#include "host/session/filter_names.h"
#include "host/session/parameter_list.h"
#include "host/session/text.h"

#include <algorithm>

namespace prismend {

namespace {

struct Language {
    const char* code;
    uint16_t primary;
};

// The order matters: settingsInForce tries the languages in this order, and on a tie the earlier
// one wins.
constexpr Language languages[] = {
    {"de", LANG_GERMAN}, {"en", LANG_ENGLISH}, {"fr", LANG_FRENCH}, {"ja", LANG_JAPANESE}, {"ru", LANG_RUSSIAN},
};

// Builds a key from the input subtypes and the parameter kinds, with no caption in it. It holds
// raw GUID bytes and is not printable: two input types give 32 bytes, then the separator, then the
// kind numbers.
std::string shapeOf(Tarnix::IFrameFilter* filter, const std::vector<ParameterEntry>& parameters)
{
    std::string shape;
    Tarnix::FrameFormat* types = nullptr;
    int32_t count = 0;
    if (filter->GetInputTypes(&types, &count) == S_OK && types) {
        for (int32_t i = 0; i < count; ++i)
            shape.append(reinterpret_cast<const char*>(&types[i].subtype), sizeof(GUID));
        CoTaskMemFree(types);
    }
    shape += ";";
    for (const ParameterEntry& p : parameters)
        shape += std::to_string(p.kind);
    return shape;
}

} // namespace

const std::vector<std::string>& moduleLanguages()
{
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> result;
        for (const Language& language : languages)
            result.push_back(language.code);
        return result;
    }();
    return codes;
}

uint16_t primaryLanguageOf(const std::string& code)
{
    for (const Language& language : languages)
        if (code == language.code)
            return language.primary;
    // An unknown code falls back to English.
    return LANG_ENGLISH;
}

std::vector<DescribedFilter> describeFilters(Tarnix::IFilterFactory* factory)
{
    std::vector<DescribedFilter> result;
    for (const std::u16string& name : filterNames(factory)) {
        DescribedFilter filter;
        filter.name = name;
        // A filter that cannot be made still gets an entry, with empty shape and parameters, so
        // the result keeps the order and length of filterNames.
        if (Tarnix::IFrameFilter* instance = factory->newFilterInstance(wide(filter.name))) {
            void* face = nullptr;
            std::vector<ParameterEntry> parameters;
            if (instance->QueryInterface(Tarnix::IID_IParameterCtrl, &face) == S_OK && face)
                parameters = listParameters(static_cast<Tarnix::IParameterCtrl*>(face));
            filter.shape = shapeOf(instance, parameters);
            for (const ParameterEntry& p : parameters)
                filter.parameters.push_back(p.label);
            // Shape and labels are copied out by now; the parameter interface is not used after
            // this release.
            instance->Release();
        }
        result.push_back(std::move(filter));
    }
    return result;
}

std::optional<std::string>
settingsInForce(const std::vector<std::string>& lines, const std::vector<std::string>& inForce,
                const std::function<std::optional<std::vector<std::string>>(const std::string&)>& namesIn)
{
    const auto indexIn = [](const std::vector<std::string>& names, const std::string& name) -> std::optional<size_t> {
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? std::nullopt : std::optional<size_t>(size_t(found - names.begin()));
    };
    // A record is three lines with the parameter's name first. Division rounds down: 7 lines make
    // 2 records, and the seventh is copied through unchanged.
    const size_t records = lines.size() / 3;
    const auto recordsNamed = [&](const std::vector<std::string>* names) {
        size_t named = 0;
        // A name in force counts for every candidate language, so a text that mixes both is still
        // recognised.
        for (size_t r = 0; r < records; ++r)
            named += indexIn(inForce, lines[3 * r]) || (names && indexIn(*names, lines[3 * r]));
        return named;
    };
    size_t most = recordsNamed(nullptr);
    std::optional<std::vector<std::string>> chosen;
    for (const std::string& language : moduleLanguages()) {
        // Stops before asking for further names once every record is explained, which a text
        // without records is from the start.
        if (most == records)
            break;
        std::optional<std::vector<std::string>> names = namesIn(language);
        // Lists of different length cannot be matched by position.
        if (!names || names->size() != inForce.size())
            continue;
        // Only a strictly better count replaces the choice. With 4 records, 1 named in force, 3 in
        // German and 3 in French, German stays.
        if (const size_t named = recordsNamed(&*names); named > most)
            most = named, chosen = std::move(names);
    }
    // One recognised name is enough to go on; the unknown ones stay in the text as they are.
    if (most == 0 && records > 0)
        return std::nullopt;

    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        // A name of the text's language goes before the same name in force.
        const std::optional<size_t> index =
            i % 3 == 0 && i / 3 < records && chosen ? indexIn(*chosen, lines[i]) : std::nullopt;
        // A name at index 1 of the chosen language becomes inForce[1]; the equal lengths required
        // above keep the index in range.
        text += (index ? inForce[*index] : lines[i]) + "\n";
    }
    return text;
}

} // namespace prismend
