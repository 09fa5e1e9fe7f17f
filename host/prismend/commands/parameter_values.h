// NAME=VALUE assignments of the command line, written to a filter session in order.
// Numbers are read by prismend itself (number_text.h) and handed over in the
// parameter's own kind; a value outside the range that the parameter's _Min and _Max
// companions report is refused unless `allowOutOfRange`. Afterwards every parameter
// that reads otherwise than asked, or that another assignment moved, is noted on
// stderr with the reason.
#pragma once

#include "host/session/filter_session.h"

#include <string>
#include <vector>

namespace prismend {

void setValues(FilterSession& session, const std::vector<std::string>& assignments, bool allowOutOfRange);

} // namespace prismend
