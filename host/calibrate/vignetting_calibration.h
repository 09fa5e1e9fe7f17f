// The vignetting calibration: pictures of an evenly lit surface in, fitted Vignetting
// settings out, checked by running the averaged picture through the module.
#pragma once

#include "host/calibrate/flatness.h"
#include "host/calibrate/named_picture.h"
#include "host/calibrate/vignetting_fit.h"
#include "host/session/errors.h"

#include <string>
#include <vector>

namespace prismend {

struct VignettingCalibration {
    VignettingFit fit;
    VignettingSettings stored; // as the filter reads them back
    Flatness before, after;    // of the averaged picture, and of it through the filter
    std::vector<double> profileBefore, profileAfter;
    std::vector<std::string> warnings;
};

// UsageError for pictures of different sizes, for saturated or nearly black ones, and
// for pictures with texture or edges.
// `filter` is a Vignetting; it is left with the fitted settings.
VignettingCalibration calibrateVignetting(ModuleFilter& filter, const std::vector<NamedPicture>& pictures);

// The pictures' luma averaged, in 0 … 1; UsageError as above.
cv::Mat averageFlatField(const std::vector<NamedPicture>& pictures);

} // namespace prismend
