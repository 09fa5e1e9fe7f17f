// The display names that a factory lists, in its order.
#pragma once

#include "contract/filter_factory.h"

#include <string>
#include <vector>

namespace prismend {

std::vector<std::u16string> filterNames(Tarnix::IFilterFactory* factory);

} // namespace prismend
