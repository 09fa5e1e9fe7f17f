// Temporary files that no ending of the program may leave behind: removed when a
// signal that ends the program arrives (natively every one a program can catch) or,
// on Windows, a console control event (Ctrl+C, Ctrl+Break, closing the console).
// The handlers do no more than remove the files and let the program end as it would.
#pragma once

#include <filesystem>

namespace prismend {

using TemporaryName = std::filesystem::path::value_type; // char, or wchar_t on Windows

// `name` must stay valid until forgotten. The handlers are installed on first use.
void rememberTemporary(const TemporaryName* name);
void forgetTemporary(const TemporaryName* name);

// Held from just before a temporary file is created until its name is remembered, so
// that no ending of the program falls between the two: the handlers are installed
// first, a signal to this thread waits until the hold ends, and a handler running on
// another thread meanwhile waits for the name.
class CreatingTemporary {
public:
    CreatingTemporary();
    ~CreatingTemporary();
    CreatingTemporary(const CreatingTemporary&) = delete;
    CreatingTemporary& operator=(const CreatingTemporary&) = delete;
};

} // namespace prismend
