// The notes and warnings of a host: what it tells the user beside its results, one line
// each. By default they go to standard error as "prismend: note: TEXT" and
// "prismend: warning: TEXT"; a host with a log of its own sets a sink before it starts.
#pragma once

#include <functional>
#include <string>

namespace prismend {

enum class NoticeKind { note, warning };

using NoticeSink = std::function<void(NoticeKind kind, const std::string& text)>;

// Replaces the sink; an empty one restores the default. Not for use while another
// thread may give a notice.
void setNoticeSink(NoticeSink sink);

void note(const std::string& text);
void warn(const std::string& text);

} // namespace prismend
