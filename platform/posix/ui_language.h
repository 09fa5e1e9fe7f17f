// How the native build picks its user-interface language. Internal to the platform
// layer; the module sees only GetThreadUILanguage, SetThreadUILanguage and LoadStringW.
#pragma once

#include "platform/platform.h"

namespace prismend::platform {

// The language of a POSIX locale name such as "de_DE.UTF-8", "ru" or "fr_CA@euro",
// as MAKELANGID(primary, SUBLANG_DEFAULT); English for "C", "POSIX" and every
// language without a string table. Null or empty gives 0.
LANGID languageOfLocaleName(const char* name);

// The process default, from the first non-empty of: the first entry of LANGUAGE's
// colon list, LC_ALL, LC_MESSAGES, LANG; English when all are empty or unset.
LANGID languageOfEnvironment(const char* language, const char* lcAll, const char* lcMessages, const char* lang);

} // namespace prismend::platform
