/*
 * Asks for descriptors from index 0 until the factory answers false; a factory that refuses index
 * 0 gives an empty list.
 */
#include "host/session/filter_names.h"

#include "host/session/text.h"

#include <iterator>

namespace prismend {

std::vector<std::u16string> filterNames(Tarnix::IFilterFactory* factory)
{
    std::vector<std::u16string> names;
    Tarnix::FilterDescriptor descriptor{};
    for (uint32_t index = 0; factory->describeFilter(index, &descriptor); ++index)
        names.push_back(fromWide(descriptor.name, std::size(descriptor.name)));
    return names;
}

} // namespace prismend
