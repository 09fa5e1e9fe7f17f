/*
 * Builds the filter record from a name and a category code.
 */
#include "contract/filter_descriptor.h"

#include <algorithm>
#include <cstring>

namespace Tarnix {

FilterDescriptor makeFilterDescriptor(const WString& name, uint32_t categoryCode)
{
    FilterDescriptor descriptor;
    // Clearing first also supplies the name's terminator, which copy_n does not write.
    std::memset(&descriptor, 0, sizeof descriptor);
    const size_t length = std::min(name.size(), std::size(descriptor.name) - 1);
    std::copy_n(name.data(), length, descriptor.name);
    descriptor.categoryCode = categoryCode;
    return descriptor;
}

} // namespace Tarnix
