/*
 * Counts finished frames and redraws one stderr line in place, by returning to its start and
 * padding over what was there before; the destructor wipes it.
 */
#include "host/video/clip_progress.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace prismend::video {

ClipProgress::ClipProgress(std::string name, int64_t total, bool shown)
    : name(std::move(name)), total(total), shown(shown && isatty(STDERR_FILENO))
{
}

ClipProgress::~ClipProgress()
{
    if (shown && width > 0)
        std::cerr << "\r" << std::string(width, ' ') << "\r" << std::flush;
}

void ClipProgress::frameDone()
{
    // Counted before the throttle below, so a frame that draws nothing still shows in the next
    // figures.
    ++done;
    const Clock::time_point now = Clock::now();
    if (!shown || now - lastShown < std::chrono::milliseconds(250))
        return;
    lastShown = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? double(done) / seconds : 0;
    char figures[64];
    std::snprintf(figures, sizeof figures, ", %.1f fps", rate);
    std::string text = "prismend: " + name + " frame " + std::to_string(done);
    if (total > 0)
        text += "/" + std::to_string(total);
    text += figures;
    // With 100 of 250 frames done at 20 fps, 150 / 20 + 0.5 is 8.0, shown as 8 s left.
    if (total > done && rate > 0)
        text += ", " + std::to_string(int64_t(double(total - done) / rate + 0.5)) + " s left";
    // Spaces cover the tail of a longer earlier line.
    std::cerr << "\r" << text << std::string(width > text.size() ? width - text.size() : 0, ' ') << std::flush;
    width = std::max(width, text.size());
}

} // namespace prismend::video
