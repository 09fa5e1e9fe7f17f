/*
 * Unfolds the type list into one registerFilter call per filter, in list order, so of two equal
 * names the later stays.
 */
#include "module/filter_registration.h"

#include "filters/module_filters.h"

namespace {

template <class... Filters>
void registerEach(Tarnix::CFilterFactory& factory, FilterList<Filters...>)
{
    (factory.registerFilter<Filters>(), ...);
}

} // namespace

void registerModuleFilters(Tarnix::CFilterFactory& factory) { registerEach(factory, ModuleFilters{}); }
