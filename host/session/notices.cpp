/*
 * Each notice goes to one sink shared by the whole process, or to standard error while that sink
 * is empty.
 */
#include "host/session/notices.h"

#include <iostream>

namespace prismend {

namespace {

// Local to the function, so it is constructed, and empty, at the first use.
NoticeSink& sink()
{
    static NoticeSink current;
    return current;
}

void give(NoticeKind kind, const std::string& text)
{
    if (sink())
        sink()(kind, text);
    else
        std::cerr << (kind == NoticeKind::note ? "prismend: note: " : "prismend: warning: ") << text << "\n";
}

} // namespace

void setNoticeSink(NoticeSink replacement) { sink() = std::move(replacement); }

void note(const std::string& text) { give(NoticeKind::note, text); }

void warn(const std::string& text) { give(NoticeKind::warning, text); }

} // namespace prismend
