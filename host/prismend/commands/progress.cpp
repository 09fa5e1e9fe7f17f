#include "host/prismend/commands/progress.h"

#include "host/session/text.h"

#include <algorithm>
#include <iostream>
#include <unistd.h>

namespace prismend {

Progress::Progress(size_t total) : total(total), shown(total > 1 && isatty(STDERR_FILENO)) {}

Progress::~Progress()
{
    if (shown && width > 0)
        std::cerr << "\r" << std::string(width, ' ') << "\r" << std::flush;
}

void Progress::step(size_t done, const std::string& name)
{
    if (!shown)
        return;
    const std::string line = "prismend: " + std::to_string(done) + "/" + std::to_string(total) + " " + name;
    const size_t used = displayWidth(line);
    std::cerr << "\r" << line << std::string(width > used ? width - used : 0, ' ') << std::flush;
    width = std::max(width, used);
}

} // namespace prismend
