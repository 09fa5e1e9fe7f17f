/*
 * Sets LANGUAGE for the whole process and puts the old value back on destruction.
 */
#include "host/session/scoped_language.h"

#include <cstdlib>

namespace prismend {

ScopedLanguage::ScopedLanguage(const std::string& language)
{
    // Copied, because setenv may invalidate the pointer.
    if (const char* current = std::getenv("LANGUAGE"))
        previous = current;
    setenv("LANGUAGE", language.c_str(), 1);
}

ScopedLanguage::~ScopedLanguage()
{
    if (previous)
        setenv("LANGUAGE", previous->c_str(), 1);
    else
        unsetenv("LANGUAGE");
}

} // namespace prismend
