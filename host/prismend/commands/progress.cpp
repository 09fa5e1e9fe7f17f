#include "host/prismend/commands/progress.h"

#include "host/session/text.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace prismend {

namespace {

std::string minutesAndSeconds(double seconds)
{
    const long whole = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

Progress::Progress(size_t total, bool quiet) : total(total), shown(!quiet && total > 1 && isatty(STDERR_FILENO)) {}

Progress::~Progress()
{
    if (shown)
        clear();
}

void Progress::step(size_t finished, const std::string& last)
{
    done = finished;
    name = last;
    if (shown)
        draw();
}

void Progress::message(const std::string& line)
{
    if (shown)
        clear();
    std::cerr << line << std::flush;
    if (shown)
        draw();
}

void Progress::clear()
{
    if (width > 0)
        std::cerr << "\r" << std::string(width, ' ') << "\r" << std::flush;
    width = 0;
}

void Progress::draw()
{
    std::string line = "prismend: " + std::to_string(done) + "/" + std::to_string(total);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done > 0 && seconds > 0) {
        const double rate = double(done) / seconds;
        char perSecond[32];
        std::snprintf(perSecond, sizeof perSecond, "%.1f", rate);
        line += std::string(", ") + perSecond + " pictures/s, " + minutesAndSeconds(double(total - done) / rate) +
                " left";
    }
    if (!name.empty())
        line += " " + name;
    const size_t used = displayWidth(line);
    std::cerr << "\r" << line << std::string(width > used ? width - used : 0, ' ') << std::flush;
    width = std::max(width, used);
}

} // namespace prismend
