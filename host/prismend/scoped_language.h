// The user-interface language the native module's string loader is told, through
// LANGUAGE, for the lifetime of the object; the previous value comes back after it.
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

private:
    std::optional<std::string> previous;
};

} // namespace prismend
