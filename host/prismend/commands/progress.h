// A progress line on a terminal's stderr for a run over several pictures; nothing
// when stderr is no terminal or there is one picture. Cleared when it goes.
#pragma once

#include <string>

namespace prismend {

class Progress {
public:
    explicit Progress(size_t total);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    void step(size_t done, const std::string& name);

private:
    size_t total;
    bool shown;
    size_t width = 0;
};

} // namespace prismend
