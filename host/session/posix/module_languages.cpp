// Natively a module copy loaded under the language answers in it.
#include "host/session/module_languages.h"

#include "host/session/module_copy.h"
#include "host/session/scoped_language.h"
#include "host/session/text.h"

namespace prismend {

std::vector<std::optional<LocalisedFilter>> learnNames(const std::string& modulePath, Tarnix::IFilterFactory* factory,
                                                       const std::string& language)
{
    std::vector<DescribedFilter> other;
    {
        // Declared before the copy, so the copy loads under the language and is destroyed before
        // the previous one returns.
        ScopedLanguage chosen(language);
        const ModuleCopy copy(modulePath);
        auto entry = reinterpret_cast<Tarnix::IFilterFactory* (*)()>(copy.symbol("getFilterFactory"));
        Tarnix::IFilterFactory* otherFactory = entry ? entry() : nullptr;
        if (!otherFactory)
            throw std::runtime_error("the copy of " + modulePath + " gave no factory");
        // Described while the copy is still loaded; the descriptions own their strings, so they
        // outlast the factory's code.
        other = describeFilters(otherFactory);
    }
    // The two registries sort by their own names, so filters pair by their shape.
    std::vector<std::optional<LocalisedFilter>> result;
    std::vector<bool> taken(other.size(), false);
    for (const DescribedFilter& local : describeFilters(factory)) {
        // Added before the search, so a filter without a partner still keeps its place, holding
        // nothing.
        std::optional<LocalisedFilter>& names = result.emplace_back();
        for (size_t j = 0; j < other.size(); ++j) {
            // Each description is used once: if two filters share a shape, the first local one
            // gets the first of the other registry, the second the next.
            if (taken[j] || other[j].shape != local.shape)
                continue;
            taken[j] = true;
            names = LocalisedFilter{toUtf8(other[j].name), other[j].parameters};
            break;
        }
    }
    return result;
}

} // namespace prismend
