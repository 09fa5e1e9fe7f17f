// The picture of a lens calibration: each input before and after correction, with
// the detected corners, the best-fit line of each row and column, and the errors.
#pragma once

#include "host/calibrate/lens_calibration.h"

namespace prismend {

Picture drawLensReport(const LensCalibration& calibration);

} // namespace prismend
