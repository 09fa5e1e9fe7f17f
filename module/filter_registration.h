#pragma once

#include "module/filter_factory.h"

// Enters every filter of the list in filters/CMakeLists.txt in the factory, which
// orders them by name.
void registerModuleFilters(Tarnix::CFilterFactory& factory);
