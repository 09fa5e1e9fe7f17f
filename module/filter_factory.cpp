#include "module/filter_factory.h"

#include "framework/host_boundary.h"

#include <algorithm>
#include <iterator>

namespace Tarnix {

void* CFilterFactory::scalarDeletingDestructor(unsigned int)
{
    filtersByName.clear();
    return this;
}

// Without memory for the caption: false, and the descriptor is left as it was.
bool CFilterFactory::describeFilter(uint32_t index, FilterDescriptor* out)
{
    if (!out || index >= filtersByName.size())
        return false;
    return answerFailures(false, false, [&] {
        std::next(filtersByName.begin(), ptrdiff_t(index))->second->describe(*out);
        return true;
    });
}

// Without memory for the object: null, as for an unknown name.
IFrameFilter* CFilterFactory::newFilterInstance(const WCHAR* name)
{
    if (!name)
        return nullptr;
    const auto found = filtersByName.find(std::basic_string_view<WCHAR>(name));
    if (found == filtersByName.end())
        return nullptr;
    return answerFailures<IFrameFilter*>(nullptr, nullptr, [&] { return found->second->newInstance(); });
}

int32_t CFilterFactory::getFactoryStatus() { return 1; }

size_t CFilterFactory::nameLength(const FilterDescriptor& descriptor)
{
    return size_t(std::find(std::begin(descriptor.name), std::end(descriptor.name), WCHAR(0)) -
                  std::begin(descriptor.name));
}

} // namespace Tarnix
