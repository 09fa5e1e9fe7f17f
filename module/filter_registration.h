#pragma once

#include "module/filter_factory.h"

// Enters the module's filters in the factory: Vignetting, then PerspectiveDistortion.
void registerModuleFilters(Tarnix::CFilterFactory& factory);
