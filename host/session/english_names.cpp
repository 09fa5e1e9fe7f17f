/*
 * Describes each filter twice, once from a copy of the module loaded under English and once from
 * the caller's factory, then pairs the two lists. Pairing cannot use names, which differ by
 * language, so it compares a shape string built from input types and parameter kinds. The English
 * descriptions own their strings and outlive the copy they came from.
 */
#include "host/session/english_names.h"

#include "host/session/filter_names.h"
#include "host/session/module_copy.h"
#include "host/session/parameter_list.h"
#include "host/session/scoped_language.h"
#include "host/session/text.h"

namespace prismend {

namespace {

struct Described {
    std::u16string name;
    std::string shape;
    std::vector<std::string> parameters;
};

// What a filter is, whatever the language: its input types and its parameter kinds.
std::string shapeOf(Tarnix::IFrameFilter* filter, const std::vector<ParameterEntry>& parameters)
{
    // A byte string for comparison only, not for display: each input type adds the 16 raw bytes of
    // its subtype, so two types put 32 bytes before the semicolon.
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

// Every filter of the factory, each asked once through an object of its own.
std::vector<Described> describeFilters(Tarnix::IFilterFactory* factory)
{
    std::vector<Described> result;
    for (const std::u16string& name : filterNames(factory)) {
        Described filter;
        filter.name = name;
        if (Tarnix::IFrameFilter* instance = factory->newFilterInstance(wide(filter.name))) {
            void* face = nullptr;
            std::vector<ParameterEntry> parameters;
            if (instance->QueryInterface(Tarnix::IID_IParameterCtrl, &face) == S_OK && face)
                parameters = listParameters(static_cast<Tarnix::IParameterCtrl*>(face));
            filter.shape = shapeOf(instance, parameters);
            for (const ParameterEntry& p : parameters)
                filter.parameters.push_back(p.label);
            instance->Release();
        }
        // Added even when no instance could be made, so the result keeps one entry per name in the
        // factory's order.
        result.push_back(std::move(filter));
    }
    return result;
}

} // namespace

std::vector<std::optional<EnglishFilter>> learnEnglishNames(const std::string& modulePath,
                                                            Tarnix::IFilterFactory* factory)
{
    std::vector<Described> english;
    {
        // Must come before the copy is loaded, and as the earlier local it is also destroyed after
        // it, so English stays in force for the copy's whole life.
        ScopedLanguage chosen("en");
        if (!chosen.inForce())
            throw std::runtime_error("the system keeps the module's strings in the language of the process");
        const ModuleCopy copy(modulePath);
        auto entry = reinterpret_cast<Tarnix::IFilterFactory* (*)()>(copy.symbol("getFilterFactory"));
        Tarnix::IFilterFactory* englishFactory = entry ? entry() : nullptr;
        if (!englishFactory)
            throw std::runtime_error("the copy of " + modulePath + " gave no factory");
        english = describeFilters(englishFactory);
    }
    // The two registries sort by their own names, so filters pair by their shape.
    std::vector<std::optional<EnglishFilter>> result;
    // Each English filter is used once, so equal shapes pair in list order: local shapes A, B, A
    // against English A, A, B pair as 0-0, 1-2, 2-1.
    std::vector<bool> taken(english.size(), false);
    for (const Described& local : describeFilters(factory)) {
        // The empty entry goes in before the search, so a filter without a match still holds its
        // place.
        std::optional<EnglishFilter>& names = result.emplace_back();
        for (size_t j = 0; j < english.size(); ++j) {
            if (taken[j] || english[j].shape != local.shape)
                continue;
            taken[j] = true;
            names = EnglishFilter{toUtf8(english[j].name), english[j].parameters};
            break;
        }
    }
    return result;
}

} // namespace prismend
