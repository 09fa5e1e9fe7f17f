// A progress line on a terminal's stderr for a run over several pictures: done/total,
// pictures per second and the time left. Nothing when stderr is no terminal, there is
// one picture, or the run is quiet. Cleared when it goes; messages given through it
// are printed above it.
#pragma once

#include <chrono>
#include <string>

namespace prismend {

class Progress {
public:
    Progress(size_t total, bool quiet = false);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    void step(size_t done, const std::string& name);
    // A line of its own on stderr (with its newline), the progress line kept below it.
    void message(const std::string& line);

private:
    void clear();
    void draw();

    size_t total;
    bool shown;
    size_t done = 0;
    std::string name;
    size_t width = 0;
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};

} // namespace prismend
