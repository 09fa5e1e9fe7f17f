// One line of meaning for each main parameter of the module's filters, for list --params.
#pragma once

#include <string_view>

namespace prismend {

// The meaning of the `index`-th main parameter (companions left out) of the filter with
// this identifier; empty for one the tool does not know.
std::string_view parameterMeaning(std::string_view filterIdentifier, size_t index);

} // namespace prismend
