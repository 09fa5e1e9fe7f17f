// A progress line for a clip on a terminal's stderr: frames done, frames per second,
// time left; a few updates a second, cleared when it goes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace prismend::video {

class ClipProgress {
public:
    // Shown only when `shown` and stderr is a terminal; `total` 0 when unknown.
    ClipProgress(std::string name, int64_t total, bool shown);
    ClipProgress(const ClipProgress&) = delete;
    ClipProgress& operator=(const ClipProgress&) = delete;
    ~ClipProgress();

    void frameDone();

private:
    using Clock = std::chrono::steady_clock;

    std::string name;
    int64_t total;
    bool shown;
    int64_t done = 0;
    Clock::time_point start = Clock::now();
    Clock::time_point lastShown{};
    size_t width = 0;
};

} // namespace prismend::video
