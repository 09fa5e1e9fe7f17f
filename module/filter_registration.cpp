#include "module/filter_registration.h"

#include "filters/perspective/perspective_distortion.h"
#include "filters/vignetting/vignetting.h"

void registerModuleFilters(Tarnix::CFilterFactory& factory)
{
    factory.registerFilter<Vignetting>();
    factory.registerFilter<PerspectiveDistortion>();
}
