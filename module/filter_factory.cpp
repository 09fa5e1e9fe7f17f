/*
 * Serves the name-keyed registry in two ways: by position for listing the filters and by name for
 * creating one. Positions follow the map's order, so an index may shift when another filter is
 * registered.
 */
#include "module/filter_factory.h"

#include <algorithm>
#include <iterator>

namespace Tarnix {

void* CFilterFactory::scalarDeletingDestructor(unsigned int)
{
    filtersByName.clear();
    return this;
}

bool CFilterFactory::describeFilter(uint32_t index, FilterDescriptor* out)
{
    if (!out || index >= filtersByName.size())
        return false;
    std::next(filtersByName.begin(), ptrdiff_t(index))->second->describe(*out);
    return true;
}

IFrameFilter* CFilterFactory::newFilterInstance(const WCHAR* name)
{
    if (!name)
        return nullptr;
    const auto found = filtersByName.find(std::basic_string_view<WCHAR>(name));
    return found == filtersByName.end() ? nullptr : found->second->newInstance();
}

int32_t CFilterFactory::getFactoryStatus() { return 1; }

// A name that fills its field without a terminating zero counts in full, since the search stops at
// the array's end.
size_t CFilterFactory::nameLength(const FilterDescriptor& descriptor)
{
    return size_t(std::find(std::begin(descriptor.name), std::end(descriptor.name), WCHAR(0)) -
                  std::begin(descriptor.name));
}

} // namespace Tarnix
