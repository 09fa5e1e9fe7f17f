// A progress line on a terminal's stderr: done/total, pictures per second and the time
// left. It shows from the first picture done of a run over several, and for a run that
// takes longer than a moment (a single large picture) from then on, with the time so far,
// redrawn every second. Nothing when stderr is no terminal or the run is quiet. Cleared
// when it goes; messages given through it are printed above it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace prismend {

class Progress {
public:
    Progress(size_t total, bool quiet = false);
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress();

    // `name`: the picture just done, or with `done` 0 the one a single-picture run works on.
    void step(size_t done, const std::string& name);
    // A line of its own on stderr (with its newline), the progress line kept below it.
    void message(const std::string& line);

private:
    using Clock = std::chrono::steady_clock;

    void tick();
    void clear();
    void draw();

    size_t total;
    bool shown;
    bool visible = false; // drawn at least once
    size_t done = 0;
    std::string name;
    size_t width = 0;
    Clock::time_point start = Clock::now();

    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    std::thread ticker; // draws a line that no step has drawn yet, and keeps the time so far current
};

} // namespace prismend
