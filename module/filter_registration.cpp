#include "module/filter_registration.h"

void registerModuleFilters(Tarnix::CFilterFactory&) {}
