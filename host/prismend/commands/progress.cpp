#include "host/prismend/commands/progress.h"

#include "host/session/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace prismend {

namespace {

// How long a run goes before its line shows without a picture done, and how often it is redrawn.
constexpr std::chrono::seconds firstShown{1}, redrawn{1};

// Straight to the terminal: std::cerr would first flush std::cout, which waits as long as
// a reader of standard output (a picture written to a pipe) does.
void showOnTerminal(const std::string& text)
{
    for (size_t at = 0; at < text.size();) {
        const ssize_t put = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        at += size_t(put);
    }
}

std::string minutesAndSeconds(double seconds)
{
    const long whole = long(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

Progress::Progress(size_t total, bool quiet) : total(total), shown(!quiet && total > 0 && isatty(STDERR_FILENO))
{
    if (!shown)
        return;
    try {
        ticker = std::thread([this] { tick(); });
    } catch (const std::system_error&) {
        // no thread to spare: the line shows at the steps only
    }
}

Progress::~Progress()
{
    {
        std::lock_guard lock(mutex);
        ending = true;
    }
    wake.notify_all();
    if (ticker.joinable())
        ticker.join();
    if (shown)
        clear();
}

void Progress::tick()
{
    std::unique_lock lock(mutex);
    if (wake.wait_for(lock, firstShown, [this] { return ending; }))
        return;
    do
        draw();
    while (!wake.wait_for(lock, redrawn, [this] { return ending; }));
}

void Progress::step(size_t finished, const std::string& last)
{
    std::lock_guard lock(mutex);
    done = finished;
    name = last;
    if (shown && (visible || (total > 1 && done > 0)))
        draw();
}

void Progress::message(const std::string& line)
{
    std::lock_guard lock(mutex);
    if (shown)
        clear();
    std::cerr << line << std::flush;
    if (shown && visible)
        draw();
}

void Progress::clear()
{
    if (width > 0)
        showOnTerminal("\r" + std::string(width, ' ') + "\r");
    width = 0;
}

void Progress::draw()
{
    visible = true;
    std::string line = "prismend: " + std::to_string(done) + "/" + std::to_string(total);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (done > 0 && seconds > 0) {
        const double rate = double(done) / seconds;
        char perSecond[32];
        std::snprintf(perSecond, sizeof perSecond, "%.1f", rate);
        line += std::string(", ") + perSecond + " pictures/s, " + minutesAndSeconds(double(total - done) / rate) +
                " left";
    } else {
        line += ", " + minutesAndSeconds(seconds) + " so far";
    }
    if (!name.empty())
        line += " " + name;
    const size_t used = displayWidth(line);
    showOnTerminal("\r" + line + std::string(width > used ? width - used : 0, ' '));
    width = std::max(width, used);
}

} // namespace prismend
