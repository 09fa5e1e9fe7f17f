// On Windows the module reads the thread's user-interface language.
#include "host/session/scoped_language.h"

#include "host/session/module_languages.h"

#include <windows.h>

namespace prismend {

ScopedLanguage::ScopedLanguage(const std::string& language)
{
    previous = std::to_string(GetThreadUILanguage());
    const LANGID wanted = MAKELANGID(primaryLanguageOf(language), SUBLANG_DEFAULT);
    SetThreadUILanguage(wanted);
    taken = PRIMARYLANGID(GetThreadUILanguage()) == PRIMARYLANGID(wanted);
}

ScopedLanguage::~ScopedLanguage() { SetThreadUILanguage(LANGID(std::stoul(*previous))); }

} // namespace prismend
