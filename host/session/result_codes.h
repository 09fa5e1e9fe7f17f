// The meaning of the module's result codes, for messages.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <string>

namespace prismend {

// A result code of the primary filter interface, e.g. "E_FAIL: the filter refused (0x80004005)".
std::string describeHresult(HRESULT code);

// A result code of the parameter interface, e.g. "1001 (PARAM_E_NOT_FOUND: ...)".
std::string describeParameterResult(int32_t code);

} // namespace prismend
