// LoadStringW over the string table generated from resources/strings.rc, and the
// thread UI language that chooses among its languages.
#include "platform/platform.h"
#include "platform/posix/ui_language.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace prismend::platform {
namespace {

struct StringResource {
    WORD language; // primary language id
    UINT id;
    std::u16string_view text;
};

constexpr StringResource stringTable[] = {
#include "string_table.inc"
};

bool hasTable(WORD language)
{
    for (const StringResource& entry : stringTable)
        if (entry.language == language)
            return true;
    return false;
}

const StringResource* findString(WORD language, UINT id)
{
    for (const StringResource& entry : stringTable)
        if (entry.language == language && entry.id == id)
            return &entry;
    return nullptr;
}

LANGID processLanguage()
{
    // Fixed for the life of the process, as the user's UI language is on Windows.
    static const LANGID language = languageOfEnvironment(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                                         std::getenv("LC_MESSAGES"), std::getenv("LANG"));
    return language;
}

thread_local LANGID threadLanguage = 0;

} // namespace

LANGID languageOfLocaleName(const char* name)
{
    if (!name || !*name)
        return 0;
    std::string_view text(name);
    text = text.substr(0, text.find_first_of("_.@-"));
    const auto primary = [&]() -> WORD {
        if (text == "de")
            return LANG_GERMAN;
        if (text == "fr")
            return LANG_FRENCH;
        if (text == "ja")
            return LANG_JAPANESE;
        if (text == "ru")
            return LANG_RUSSIAN;
        return LANG_ENGLISH;
    }();
    return MAKELANGID(primary, SUBLANG_DEFAULT);
}

LANGID languageOfEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang)
{
    if (language) {
        std::string_view list(language);
        while (!list.empty()) {
            const std::string first(list.substr(0, list.find(':')));
            if (!first.empty())
                return languageOfLocaleName(first.c_str());
            list.remove_prefix(1); // an empty entry: ":de" reads as "de"
        }
    }
    for (const char* name : {lcAll, lcMessages, lang})
        if (const LANGID result = languageOfLocaleName(name))
            return result;
    return MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT);
}

} // namespace prismend::platform

using namespace prismend::platform;

LANGID GetThreadUILanguage() { return threadLanguage != 0 ? threadLanguage : processLanguage(); }

// 0 returns the thread to the process default, which it answers; any other id is taken.
LANGID SetThreadUILanguage(LANGID language)
{
    threadLanguage = language;
    return GetThreadUILanguage();
}

// The instance is not consulted: the native build has one string table. A language
// without a table reads the English one.
int LoadStringW(HINSTANCE, UINT id, LPWSTR buffer, int bufferMax)
{
    if (!buffer || bufferMax < 0)
        return 0;
    WORD language = PRIMARYLANGID(GetThreadUILanguage());
    if (!hasTable(language))
        language = LANG_ENGLISH;
    const StringResource* entry = findString(language, id);
    if (!entry) {
        // Windows leaves the buffer alone here; an empty string is the safer answer.
        if (bufferMax > 0)
            buffer[0] = 0;
        return 0;
    }
    const int length = static_cast<int>(entry->text.size());
    if (bufferMax == 0) {
        // The buffer receives a read-only pointer to the resource itself.
        const WCHAR* resource = entry->text.data();
        std::memcpy(buffer, &resource, sizeof resource);
        return length;
    }
    const int copied = length < bufferMax ? length : bufferMax - 1;
    std::memcpy(buffer, entry->text.data(), sizeof(WCHAR) * copied);
    buffer[copied] = 0;
    return copied;
}
