// The picture of a vignetting calibration: the radial brightness profile before and
// after correction as a plot, with the flatness figures.
#pragma once

#include "host/calibrate/vignetting_calibration.h"

namespace prismend {

Picture drawVignettingReport(const VignettingCalibration& calibration);

} // namespace prismend
