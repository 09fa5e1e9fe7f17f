// The user-interface language a module loaded now reads its strings in, for the
// lifetime of the object: natively through LANGUAGE, on Windows as the thread's UI
// language. The previous value comes back after it.
#pragma once

#include <optional>
#include <string>

namespace prismend {

class ScopedLanguage {
public:
    explicit ScopedLanguage(const std::string& language);
    ScopedLanguage(const ScopedLanguage&) = delete;
    ScopedLanguage& operator=(const ScopedLanguage&) = delete;
    ~ScopedLanguage();

    // Whether the system took the language. Wine keeps the language of the process's
    // start (its Unix locale) whatever the thread asks for.
    bool inForce() const { return taken; }

private:
    bool taken = true;
    std::optional<std::string> previous;
};

} // namespace prismend
