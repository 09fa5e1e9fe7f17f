// On Windows the module reads the thread's user-interface language.
#include "host/session/scoped_language.h"

#include <windows.h>

namespace prismend {

namespace {

LANGID languageOf(const std::string& code)
{
    if (code == "de")
        return MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
    if (code == "fr")
        return MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT);
    if (code == "ja")
        return MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);
    if (code == "ru")
        return MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT);
    return MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
}

} // namespace

ScopedLanguage::ScopedLanguage(const std::string& language)
{
    previous = std::to_string(GetThreadUILanguage());
    const LANGID wanted = languageOf(language);
    SetThreadUILanguage(wanted);
    taken = PRIMARYLANGID(GetThreadUILanguage()) == PRIMARYLANGID(wanted);
}

ScopedLanguage::~ScopedLanguage() { SetThreadUILanguage(LANGID(std::stoul(*previous))); }

} // namespace prismend
