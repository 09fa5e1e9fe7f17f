// On Windows the names in another language come from the string tables of the module
// file. A name in force is a string of the table in force, or a range companion
// ("_Min" or "_Max" before one); the string of the same id in another table is the name
// in that language. The module's string ids go by filter, its display name first and
// then the captions of its parameters, so a caption that two filters share ("Stärke")
// is told apart by the filter it follows. A name that is no string of its filter, such
// as a parameter named alike in every language, stays as it is.
#include "host/session/module_languages.h"

#include "host/session/text.h"
#include "platform/text_conversion.h"
#include "platform/windows/system_message.h"

#include <windows.h>

#include <limits>
#include <map>
#include <set>

namespace prismend {

namespace {

// RT_STRING, as the wide functions take it (the header's form follows UNICODE).
const LPCWSTR stringType = MAKEINTRESOURCEW(6);

using StringTable = std::map<UINT, std::u16string>; // by string id
using StringTables = std::map<WORD, StringTable>;   // by primary language

BOOL CALLBACK addBlock(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR blocks)
{
    if (IS_INTRESOURCE(name))
        reinterpret_cast<std::vector<UINT>*>(blocks)->push_back(UINT(reinterpret_cast<ULONG_PTR>(name)));
    return TRUE;
}

BOOL CALLBACK addLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR languages)
{
    reinterpret_cast<std::vector<WORD>*>(languages)->push_back(language);
    return TRUE;
}

// A string block holds 16 strings, each its length in code units and then its text;
// block n holds the ids 16 (n - 1) to 16 n - 1.
void readBlock(HMODULE file, UINT block, WORD language, StringTable& table)
{
    const HRSRC found = FindResourceExW(file, stringType, MAKEINTRESOURCEW(block), language);
    const HGLOBAL loaded = found ? LoadResource(file, found) : nullptr;
    const auto* at = loaded ? static_cast<const WCHAR*>(LockResource(loaded)) : nullptr;
    if (!at)
        return;
    const WCHAR* end = at + SizeofResource(file, found) / sizeof(WCHAR);
    for (UINT i = 0; i < 16 && at < end; ++i) {
        const size_t length = *at++;
        if (length > size_t(end - at))
            return;
        if (length)
            table[(block - 1) * 16 + i] = std::u16string(reinterpret_cast<const char16_t*>(at), length);
        at += length;
    }
}

StringTables readStringTables(const std::string& path)
{
    const HMODULE file =
        LoadLibraryExW(utf16FromUtf8(path).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!file)
        throw std::runtime_error("cannot read the strings of " + path + ": " + systemMessage(GetLastError()));
    StringTables tables;
    std::vector<UINT> blocks;
    EnumResourceNamesW(file, stringType, addBlock, reinterpret_cast<LONG_PTR>(&blocks));
    for (UINT block : blocks) {
        std::vector<WORD> languages;
        EnumResourceLanguagesW(file, stringType, MAKEINTRESOURCEW(block), addLanguage,
                               reinterpret_cast<LONG_PTR>(&languages));
        for (WORD language : languages)
            readBlock(file, block, language, tables[PRIMARYLANGID(language)]);
    }
    FreeLibrary(file);
    return tables;
}

// The one id in [first, last) whose string is `text` in one of the tables of `languages`
// (all when empty), or nothing.
std::optional<UINT> idOf(const StringTables& tables, const std::set<WORD>& languages, const std::u16string& text,
                         UINT first, UINT last)
{
    std::set<UINT> ids;
    for (const auto& [language, table] : tables)
        if (languages.empty() || languages.count(language))
            for (auto at = table.lower_bound(first); at != table.end() && at->first < last; ++at)
                if (at->second == text)
                    ids.insert(at->first);
    if (ids.size() != 1)
        return std::nullopt;
    return *ids.begin();
}

} // namespace

std::vector<std::optional<LocalisedFilter>> learnNames(const std::string& modulePath, Tarnix::IFilterFactory* factory,
                                                       const std::string& language)
{
    const StringTables tables = readStringTables(modulePath);
    const auto wanted = tables.find(primaryLanguageOf(language));
    if (wanted == tables.end())
        throw std::runtime_error(modulePath + " holds no strings in " + language);
    const auto stringOf = [&](UINT id) -> const std::u16string* {
        const auto found = wanted->second.find(id);
        return found == wanted->second.end() ? nullptr : &found->second;
    };

    const std::vector<DescribedFilter> filters = describeFilters(factory);
    constexpr UINT noId = std::numeric_limits<UINT>::max();
    std::vector<std::optional<UINT>> nameIds;
    for (const DescribedFilter& filter : filters)
        nameIds.push_back(idOf(tables, {}, filter.name, 0, noId));

    std::vector<std::optional<LocalisedFilter>> result;
    for (size_t f = 0; f < filters.size(); ++f) {
        std::optional<LocalisedFilter>& names = result.emplace_back();
        const std::u16string* name = nameIds[f] ? stringOf(*nameIds[f]) : nullptr;
        if (!name)
            continue;
        // The filter's strings run up to the next filter's name.
        UINT last = noId;
        for (const std::optional<UINT>& other : nameIds)
            if (other && *other > *nameIds[f] && *other < last)
                last = *other;
        std::set<WORD> inForce; // the languages whose names these are
        for (const auto& [language, table] : tables)
            if (const auto found = table.find(*nameIds[f]); found != table.end() && found->second == filters[f].name)
                inForce.insert(language);
        names.emplace().name = toUtf8(*name);
        for (const std::string& parameter : filters[f].parameters) {
            const bool companion = parameter.rfind("_Min", 0) == 0 || parameter.rfind("_Max", 0) == 0;
            const std::string prefix = companion ? parameter.substr(0, 4) : "";
            const std::optional<UINT> id =
                idOf(tables, inForce, toUtf16(parameter.substr(prefix.size())), *nameIds[f] + 1, last);
            const std::u16string* caption = id ? stringOf(*id) : nullptr;
            names->parameters.push_back(caption ? prefix + toUtf8(*caption) : parameter);
        }
    }
    return result;
}

} // namespace prismend
